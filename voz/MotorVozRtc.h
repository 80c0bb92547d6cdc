#pragma once

// The voice engine over the WebRTC adaptor (midia/ConexaoRtc.h): one peer
// connection per call with the Opus track (mid "voz") and the "camera" data
// channel, the microphone through CapturaVoz, the speaker through
// ReproducaoVoz and the receive queue. Every change runs on the engine's own
// task queue (base/FilaTarefas.h); WebRTC callbacks hold a weak reference to
// the shared state and the generation of their connection, so those of a
// replaced or closed connection do nothing.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/Relogio.h"
#include "midia/ConexaoRtc.h"
#include "voz/Cameras.h"
#include "voz/DispositivosAudio.h"
#include "voz/MotorVoz.h"

namespace vantor {

struct AmbienteMotorVoz {
  explicit AmbienteMotorVoz(Relogio& relogio) : relogio(relogio) {}
  std::shared_ptr<FabricaRtc> fabrica;              // required
  std::shared_ptr<DispositivosAudio> dispositivos;  // null: no devices (silence both ways)
  std::shared_ptr<Cameras> cameras;                 // null: no camera
  // Local addresses for ICE (empty: every interface); tests name 127.0.0.1.
  std::vector<std::string> enderecosLocais;
  // The clock that spaces the key-frame requests for the attendant's camera;
  // it must outlive the engine.
  std::reference_wrapper<Relogio> relogio;
};

std::unique_ptr<MotorVoz> xoMotorVozRtc(AmbienteMotorVoz ambiente, MotorVoz::Eventos eventos,
                                        MotorVoz::Opcoes opcoes);

}  // namespace vantor
