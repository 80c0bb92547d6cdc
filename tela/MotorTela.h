#pragma once

// The remote-screen engine as its host sees it: the main window opens and
// closes one session per support call in service and hands it the
// attendant's signals and relayed input; the diagnosis asks for its
// description and a capture test. One implementation (the WebRTC engine);
// tests use doubles.
//
// Threads: every operation is called on the UI thread, except xlTransmitindo,
// xaDescricao and xlTestarCaptura, which the diagnosis also calls from its
// worker. Operations that change state only check their arguments and queue
// the work on the engine's own task queue; none blocks on the network.

#include <cstdint>
#include <string>
#include <vector>

#include "base/ServidorIce.h"
#include "base/ValidacaoSinal.h"

namespace vantor {

class MotorTela {
 public:
  virtual ~MotorTela() = default;

  // Opens the session of the call in service (closing any other first).
  virtual void xIniciarSessao(std::int64_t chamadoId, const std::vector<ServidorIce>& servidores) = 0;
  // A "sinalTela" of the attendant for that call.
  virtual void xAoSinal(std::int64_t chamadoId, const DadosSinal& dados) = 0;
  // The attendant's input relayed over the WebSocket ("entradaTela"), as
  // compact JSON.
  virtual void xAoEntradaRetransmitida(std::int64_t chamadoId, const std::string& json) = 0;
  // A text for the attendant's panel over the open connection.
  virtual void xEnviarAoPainel(const std::string& json) = 0;
  // Closes the session and its connection.
  virtual void xEncerrarSessao() = 0;
  // Ends the engine for good (shut-down); later calls do nothing.
  virtual void xFinalizar() = 0;
  virtual bool xlTransmitindo() const = 0;
  // One line for the diagnosis.
  virtual std::string xaDescricao() const = 0;
  // Captures once; `texto` tells what was seen or why it failed.
  virtual bool xlTestarCaptura(std::string& texto) = 0;
};

}  // namespace vantor
