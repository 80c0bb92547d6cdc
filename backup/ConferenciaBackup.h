#pragma once

// The wait for the support server's check of an uploaded backup: the state of
// one backup request is asked again and again until the server confirms or
// refuses it, the deadline passes or the caller cancels.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "base/Relogio.h"
#include "servidor/Http.h"

namespace vantor {

struct ResultadoConferenciaBackup {
  enum Desfecho : int { Conferido = 0, Recusado = 1, SemConfirmacao = 2, Cancelado = 3 };
  int desfecho = SemConfirmacao;
  std::string mensagem;  // the reason of Recusado; the cancel text of Cancelado; else ""
};

// One state query (one HTTP request) for the request being waited on.
using ConsultaSituacao = std::function<RespostaHttp()>;

// Runs on the calling thread, blocking it for up to the deadline plus one
// query (the deadline is checked after each query; a query in progress is
// not interrupted). Transport failures, 408, 429, 5xx and answers that fail
// validation only lead to the next query; the first invalid answer of a wait
// is logged. `consulta` must not be empty; `cancelar` may be null and is read
// before each query and during each sleep. The deadline and the sleeps are
// measured on `relogio`.
ResultadoConferenciaBackup xoAguardarConferencia(std::int64_t pedidoId,
                                                 const ConsultaSituacao& consulta, int intervaloMs,
                                                 int prazoMs, const std::atomic<bool>* cancelar,
                                                 Relogio& relogio);
// The same on the system's clock.
ResultadoConferenciaBackup xoAguardarConferencia(std::int64_t pedidoId,
                                                 const ConsultaSituacao& consulta, int intervaloMs,
                                                 int prazoMs, const std::atomic<bool>* cancelar);

}  // namespace vantor
