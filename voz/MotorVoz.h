#pragma once

// The voice engine: carries the audio of the voice call between the customer
// and the attendant of the support call in service, over one WebRTC peer
// connection per call (our offer, the attendant's answer through the
// server's "sinalVoz"), and the two cameras over the same connection. The
// main window owns one for its whole life and reaches it only through this
// interface; the one implementation is MotorVozRtc (voz/MotorVozRtc.h),
// tests use a double.
//
// Thread rules:
// - Every operation is called from the owner's (UI) thread. Those that touch
//   a connection, a device or the encoder only queue a task on the engine's
//   own worker and return at once; xDefinirMudo takes effect at once.
//   Only xFinalizar (and the destructor) waits, for the queued work.
// - The callbacks of Eventos run on the engine's threads (WebRTC, capture,
//   worker), never on the owner's, except aoCameraPropria from the thread
//   that destroys the engine's state: the owner hands the work over to its
//   own thread. An empty callback is skipped.
// - A call is known by its chamadoId (> 0); requests overtaken by a newer
//   start or an end do nothing, and callbacks of a replaced or closed
//   connection fall silent.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/ServidorIce.h"
#include "base/ValidacaoSinal.h"

namespace vantor {

struct ImagemRgb;

struct EstatisticaVoz {
  std::uint64_t enviados = 0;
  std::uint64_t recebidos = 0;
  std::uint64_t perdidos = 0;
};

class MotorVoz {
 public:
  struct Opcoes {
    bool usarDispositivos = true;  // false: capture and playback run without devices
    bool cancelarEco = true;       // try the echo-cancelled microphone first
    std::int32_t kbps = 32;        // Opus bitrate; clamped to 8..128
  };

  struct Eventos {
    // An offer or a local candidate for the attendant ("sinalVoz").
    std::function<void(std::int64_t chamadoId, const DadosVoz&)> aoSinalVoz;
    // The audio connection came up (true), or dropped, failed, closed, could
    // not be built or its answer was refused (false).
    std::function<void(std::int64_t chamadoId, bool conectado)> aoConexaoAudio;
    // No usable microphone; at most once per call.
    std::function<void(std::int64_t chamadoId)> aoSemMicrofone;
    // The attendant's camera on (with its size) or off (0, 0).
    std::function<void(std::int64_t chamadoId, bool ligada, std::int32_t largura,
                       std::int32_t altura)>
        aoCameraAtendente;
    // One decoded frame of the attendant's camera.
    std::function<void(std::int64_t chamadoId, std::shared_ptr<const ImagemRgb>)> aoQuadroCamera;
    // The customer's camera: on with an empty text, off with an error, or off
    // with an empty text when switched off.
    std::function<void(std::int64_t chamadoId, bool ligada, const std::string& erro)>
        aoCameraPropria;
  };

  virtual ~MotorVoz() = default;

  // Starts call `chamadoId` (devices, encoder, connection, offer); a call of
  // another id still open is closed first. Nothing for an id below 1.
  virtual void xIniciarChamada(std::int64_t chamadoId,
                               const std::vector<ServidorIce>& servidores) = 0;
  // The attendant's "resposta" or "candidato" for the current call.
  virtual void xAoSinal(std::int64_t chamadoId, const DadosVoz& dados) = 0;
  // A new peer connection and offer for the current call, on the same devices.
  virtual void xRefazerConexao() = 0;
  // Silence is sent instead of the microphone from the next block on.
  virtual void xDefinirMudo(bool mudo) = 0;
  // Switches the customer's camera; the outcome comes through aoCameraPropria.
  virtual void xLigarCamera(bool ligar) = 0;
  // Ends the current call.
  virtual void xEncerrarChamada() = 0;
  // Final shut-down: closes everything and returns when the queued work is
  // done; from then on the operations above (but xDefinirMudo) do nothing.
  virtual void xFinalizar() = 0;
  // One line for the log.
  virtual std::string xaDescricao() const = 0;
  virtual EstatisticaVoz xoEstatistica() const = 0;
  virtual bool xlTemCamera() = 0;
};

}  // namespace vantor
