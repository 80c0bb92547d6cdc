#pragma once

// Short tus retry waits and server-check intervals for tests of whole backup
// runs against the local support server.

#include "backup/ExecutorBackup.h"

namespace vantor::testes {

// `conferencia` gives the server check's other times; its interval is always
// the short one.
inline TemposBackup xoTemposBackupCurtos(TemposConferencia conferencia = {}) {
  TemposBackup tempos;
  tempos.tus.esperaInicialMs = 10;
  tempos.tus.esperaMaximaMs = 20;
  conferencia.intervaloMs = 20;
  tempos.conferencia = conferencia;
  return tempos;
}

// The check's times of a run whose server answers "recebido" at once.
inline TemposConferencia xoConferenciaLonga() {
  TemposConferencia conferencia;
  conferencia.prazoMs = 60000;  // "recebido" ends the wait at once
  conferencia.segundosConsulta = 30;
  return conferencia;
}

}  // namespace vantor::testes
