#pragma once

// Short tus retry waits and server-check intervals for tests of whole backup
// runs against the local support server; the production times come back
// when the object goes.

#include "backup/EnvioTus.h"
#include "backup/ExecutorBackup.h"

namespace vantor::testes {

class TemposBackupCurtos {
 public:
  // `conferencia` gives the server check's other times; its interval is
  // always the short one.
  explicit TemposBackupCurtos(TemposConferencia conferencia = {}) {
    TemposTus tus;
    tus.esperaInicialMs = 10;
    tus.esperaMaximaMs = 20;
    xDefinirTemposTus(tus);
    conferencia.intervaloMs = 20;
    xDefinirTemposConferencia(conferencia);
  }
  ~TemposBackupCurtos() {
    xDefinirTemposTus(TemposTus{});
    xDefinirTemposConferencia(TemposConferencia{});
  }
  TemposBackupCurtos(const TemposBackupCurtos&) = delete;
  TemposBackupCurtos& operator=(const TemposBackupCurtos&) = delete;
};

// The check's times of a run whose server answers "recebido" at once.
inline TemposConferencia xoConferenciaLonga() {
  TemposConferencia conferencia;
  conferencia.prazoMs = 60000;  // "recebido" ends the wait at once
  conferencia.segundosConsulta = 30;
  return conferencia;
}

}  // namespace vantor::testes
