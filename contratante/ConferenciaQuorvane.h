#pragma once

// Checking the application server quorvane (is it running, where, what to do)
// and starting it on this computer.

#include <atomic>
#include <filesystem>
#include <string>

#include "base/Configuracao.h"
#include "contratante/AcoesContratante.h"
#include "contratante/Plataforma.h"

namespace vantor::contratante {

struct ResultadoConferencia {
  bool ok = false;
  std::string resumo;
  std::string detalhe;
  bool podeIniciar = false;  // stopped, and this computer can start it
};

struct ProcessoQuorvane {
  bool aberto = false;
  std::string nome;
  std::filesystem::path caminho;
};

// Listens 8 s, probes what announced, finds the folder, looks at this
// computer, corrects the stored folder to the local server's and advises.
ResultadoConferencia xoConferirQuorvane(PlataformaContratante& plataforma, ConfiguracaoLocal& local,
                                        const std::atomic<bool>* cancelar);

// The first process whose executable's name begins with "quorvane".
ProcessoQuorvane xoQuorvaneLocal(PlataformaContratante& plataforma);

// The folder lies on a fixed disk of this computer; for a network mount false
// with the host it comes from in `computador`.
bool xlPastaLocal(PlataformaContratante& plataforma, const std::filesystem::path& pasta,
                  std::string& computador);

// nodra/quorvaneThread, nodra/quorvaneThread64 or nodra/quorvane, the first
// that is a regular file; empty when none.
std::filesystem::path xoExecutavelQuorvane(const std::filesystem::path& pasta);

// The waits of the start: attempts, the pause before each and the probe's limit.
struct EsperaInicio {
  int tentativas = 40;
  int pausaMs = 500;
  int sondagemMs = 500;
};

// Opens the server (an autostart or desktop shortcut to it, else its
// executable) and waits for its port.
ResultadoAcaoContratante xoIniciarQuorvane(PlataformaContratante& plataforma,
                                           ConfiguracaoLocal& local,
                                           const std::atomic<bool>* cancelar,
                                           const EsperaInicio& espera = {});

}  // namespace vantor::contratante
