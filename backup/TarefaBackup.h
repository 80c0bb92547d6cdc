#pragma once

// The main window's backup worker: one backup from the request id to the
// report to support. Runs on the task worker thread; the window wires its
// outputs (the WebSocket send, the posting of progress to the UI thread) and
// decides when a backup may start.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "backup/ExecutorBackup.h"
#include "base/Configuracao.h"
#include "base/Fabrica.h"
#include "base/Relogio.h"

namespace vantor {

// Support gets a "progressoBackup" only when the percent changed and either
// more than one second passed since the last one sent or the percent is 100.
// Times are milliseconds of a monotonic clock.
class LimiteProgressoBackup {
 public:
  explicit LimiteProgressoBackup(std::int64_t inicioMs) : ultimoEnvio(inicioMs - 10000) {}
  // True when this report goes to support (and is then counted as sent).
  bool xlEnviar(int percentual, std::int64_t agoraMs);

 private:
  int ultimoPercentual = -1;
  std::int64_t ultimoEnvio;
};

struct TarefaBackup {
  ConfigFabrica fabrica;
  ConfiguracaoLocal* configuracao = nullptr;  // shared, outlives the task
  std::filesystem::path pastaTemporaria;
  ColetorBackup coletor;
  PedidoBackup pedido;  // pedidoId 0: the user started it; a request id is asked first
  std::string token;    // copy of the enrolment token
  // Queues a client message on the WebSocket client; empty when there is no
  // client. A refused message is dropped.
  std::function<bool(const std::string& texto)> enviar;
  // Every progress call, for the UI thread (the caller posts it).
  ProgressoBackup aoProgresso;
  const std::atomic<bool>* cancelar = nullptr;
  TemposBackup tempos;  // the production ones unless a test shortens them
};

// Asks "backup/pedido" for an id when pedidoId is 0 (a failure is logged and
// returned as a failed result, without "erroBackup"), runs the backup with
// progress relayed to the UI and, throttled, to support, and sends
// "erroBackup" for a failure the caller must report. The progress limit is
// measured on `relogio`.
ResultadoBackup xoExecutarTarefaBackup(const TarefaBackup& tarefa, Relogio& relogio);

// The request id of a backup the user started: POST "backup/pedido". 0 with
// `erro` on failure.
std::int64_t xnPedirIdBackup(const ConfigFabrica& fabrica, const std::string& token,
                             const std::string& sistema, const std::string& modalidade,
                             std::string& erro);

}  // namespace vantor
