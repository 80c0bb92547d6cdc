#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "voz/DispositivosAudio.h"

namespace vantor {

// Plays the attendant's voice on the default speaker during a voice call. On
// its own thread it asks for one block of 960 samples (20 ms at 48 kHz,
// mono, float) at a time and keeps the device buffer filled to 40 ms.
// Without a usable speaker (none at start, or it failed during the call) it
// keeps asking for blocks on a 20 ms clock and throws them away, so that the
// receive queue goes on draining and counting; it never returns to the
// speaker during the call. Nothing is thrown or logged here: the texts
// (xaModo, xaDispositivo) say which mode runs.
//
// xIniciar and xParar come from the engine's task queue; the texts may be
// read from any thread.
class ReproducaoVoz {
 public:
  static constexpr uint32_t kAmostrasBloco = 960;
  static constexpr uint32_t kAlvoAmostras = 48000 / 25;  // 40 ms kept in the device buffer

  explicit ReproducaoVoz(std::shared_ptr<DispositivosAudio> dispositivos);
  ~ReproducaoVoz();
  ReproducaoVoz(const ReproducaoVoz&) = delete;
  ReproducaoVoz& operator=(const ReproducaoVoz&) = delete;

  // Stops a running playback, then starts the thread and waits up to
  // `esperaPronto` for it to choose its mode. The texts are not reset here.
  void xIniciar(std::function<void(float*)> pedirBloco, bool usarDispositivos);
  // Stops the thread and joins it (within about 5 ms on a speaker, 20 ms on
  // the clock, plus a block request).
  void xParar();

  std::string xaModo() const;
  std::string xaDispositivo() const;

  std::chrono::milliseconds esperaPronto{10000};  // settable for tests

 private:
  void xDefinirModo(const std::string& modo, const std::string& dispositivo);
  void xSinalizarPronto();
  void xExecutar(bool usarDispositivos);
  bool xlTocarPulse();
  void xConsumirSemDispositivo();

  std::shared_ptr<DispositivosAudio> dispositivos_;
  std::function<void(float*)> pedirBloco_;
  std::thread trabalhador_;
  std::atomic<bool> rodando_{false};
  mutable std::mutex mutex_;
  std::string modo_ = "parado";
  std::string dispositivo_ = "-";
  bool pronto_ = false;
  std::condition_variable condicao_;
};

}  // namespace vantor
