#pragma once

// The diagnosis of the "Verificar" command: a fixed sequence of checks (the
// factory and local configuration, the system, the network library, HTTPS
// to the support server, the WebSocket, screen capture, the temporary folder
// and the backups of the customer's systems), one line each, and the report
// text. It only reads and tests; the one thing it writes is a small test
// file in the temporary folder, deleted at once. Blocking: the main window
// hands it to the session's diagnosis worker (SessaoSuporte::xlVerificar).

#include <filesystem>
#include <string>
#include <vector>

#include "base/Catalogo.h"
#include "base/Configuracao.h"
#include "base/Fabrica.h"
#include "base/SituacaoItem.h"
#include "contratante/Plataforma.h"
#include "servidor/ClienteWs.h"

namespace vantor {

class MotorTela;

struct ItemDiagnostico {
  std::string nome;
  SituacaoItem situacao = SituacaoItem::OK;
  std::string detalhe;
};

// `motor` may be null; `estadoWs` is the state when the diagnosis started,
// `sistemas` the maker's systems this computer uses, looked at through
// `plataforma` (null: their backup lines fail, saying so).
std::vector<ItemDiagnostico> xoExecutarDiagnostico(const ConfigFabrica& fabrica,
                                                   ConfiguracaoLocal& local, MotorTela* motor,
                                                   EstadoWs estadoWs,
                                                   const SistemasCliente& sistemas,
                                                   const std::filesystem::path& pastaTemporaria,
                                                   contratante::PlataformaContratante* plataforma);

// "[OK]   ", "[AVISO]" or "[FALHA]", a blank, name, ": ", detail and a line
// feed per line.
std::string xaTextoDiagnostico(const std::vector<ItemDiagnostico>& itens);

}  // namespace vantor
