#pragma once

// The remote-screen engine as its host sees it: the support session opens and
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
#include <functional>
#include <string>
#include <vector>

#include "base/ServidorIce.h"
#include "base/ValidacaoSinal.h"
#include "tela/ComandoEntrada.h"
#include "tela/InjecaoEntrada.h"
#include "tela/MonitoresTela.h"

namespace vantor {

class MotorTela {
 public:
  // The engine's calls to its host. An empty member is not provided; the
  // engine tests each before calling it. They run on the engine's own
  // threads (noted per member) and must never wait for the engine: they
  // queue a message, read a counter or post work to the UI thread.
  struct Eventos {
    // A signal for the attendant, sent as "sinalTela" (WebRTC event
    // threads: the offer and every local candidate; the task thread:
    // "retransmitindo").
    std::function<void(std::int64_t chamadoId, const DadosSinal& dados)> aoSinalTela;
    // The screen transmission started or stopped; only on a change (the
    // transmitter; the task thread when a connection closes).
    std::function<void(std::int64_t chamadoId, bool ligada)> aoTransmissao;
    // One binary WebSocket message (relayed video); false when refused
    // (the transmitter).
    std::function<bool(std::string&& mensagem)> enviarBinarioWs;
    // Bytes of binary WebSocket messages still waiting to be written (the
    // transmitter).
    std::function<unsigned()> pendentesBinarioWs;
    // A JSON text for the attendant while relaying, sent as "entradaTela"
    // (the transmitter; the task thread).
    std::function<void(std::int64_t chamadoId, const std::string& json)> aoEntradaTela;
    // One drawing command of the attendant and the captured region it
    // refers to (input threads).
    std::function<void(const ComandoEntrada& comando, const RegiaoCaptura& regiao)> aoDesenho;
    // The share the customer granted failed (no picture came, the capture
    // broke); her own refusal or stop is not a failure. The attendant is
    // told the reason and the connection ends with "fim" (the task thread).
    std::function<void(std::int64_t chamadoId, const std::string& motivo)> aoFalhaTela;
  };

  virtual ~MotorTela() = default;

  // Opens the session of the call in service (closing any other first).
  virtual void xIniciarSessao(std::int64_t chamadoId,
                              const std::vector<ServidorIce>& servidores) = 0;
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
  // Whether the media library has every element of the calls; `texto` says
  // so or what is missing (blocking: the diagnosis worker).
  virtual bool xlConferirMidia(std::string& texto) = 0;
};

}  // namespace vantor
