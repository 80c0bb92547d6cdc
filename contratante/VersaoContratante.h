#pragma once

// A version request of support for a component of the maker's systems:
// preparing it (the question put to the customer, with the package descriptor
// fetched from the support server) and running it once authorised.

#include <atomic>
#include <functional>
#include <string>

#include "base/Configuracao.h"
#include "base/Fabrica.h"
#include "contratante/AcoesContratante.h"
#include "contratante/Plataforma.h"

namespace vantor {

struct PreparoVersao {
  bool ok = false;
  std::string erro;
  std::string titulo;
  std::string pergunta;
  std::string pacote;  // an update's descriptor exactly as received; empty for a roll-back
};

// "voltar" asks for a roll-back, anything else for an update. Both reach the
// machine through `plataforma` (null: they fail with kSemPlataforma).
PreparoVersao xoPrepararVersao(contratante::PlataformaContratante* plataforma,
                               const std::string& acao, const std::string& componente,
                               ConfiguracaoLocal& local, const ConfigFabrica& fabrica,
                               const std::atomic<bool>* cancelar);

// The waits between download attempts: attempt n waits n × esperaMs.
struct EsperasVersao {
  int esperaMs = 2000;
};

ResultadoAcaoContratante xoExecutarVersao(
    contratante::PlataformaContratante* plataforma, const std::string& acao,
    const std::string& componente, const PreparoVersao& preparo, ConfiguracaoLocal& local,
    const ConfigFabrica& fabrica, const std::function<void(int, const std::string&)>& progresso,
    const std::atomic<bool>* cancelar, const EsperasVersao& esperas = {});

}  // namespace vantor
