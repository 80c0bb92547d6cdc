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
#include <vector>

#include "voz/DispositivosAudio.h"

namespace vantor {

// Records the customer's microphone during a voice call and hands out one
// block of 960 samples (20 ms at 48 kHz, mono, float) at a time, on its own
// thread. It tries, once per start and in this order: the microphone with
// echo cancellation, noise suppression and gain (when asked for), the plain
// microphone, and a silence generator paced at 20 ms so that the call goes
// on listen-only. A simulated mode sends only silence and opens no device.
// Every failure becomes the next mode and a short Portuguese text (xaModo,
// xaDispositivo), which the engine logs; nothing is thrown or logged here.
//
// xIniciar and xParar come from the engine's task queue, never from the
// block function; the texts and the two flags may be read from any thread.
class CapturaVoz {
 public:
  static constexpr uint32_t kAmostrasBloco = 960;

  explicit CapturaVoz(std::shared_ptr<DispositivosAudio> dispositivos);
  ~CapturaVoz();
  CapturaVoz(const CapturaVoz&) = delete;
  CapturaVoz& operator=(const CapturaVoz&) = delete;

  // Stops a running capture, then starts the thread and waits up to
  // `esperaPronto` for it to choose its mode. The texts are not reset here.
  void xIniciar(bool cancelarEco, std::function<void(const float*)> aoBloco, bool usarDispositivos);
  // Stops the thread and joins it (within about 10 ms plus a block).
  void xParar();

  std::string xaModo() const;
  std::string xaDispositivo() const;

  // The echo-cancelled microphone is the source right now.
  std::atomic<bool> dspEmUso{false};
  // No microphone: silence goes out for lack of a device.
  std::atomic<bool> enviandoSilencio{false};

  // Settable for tests: how long xIniciar waits for the thread, and how long
  // the echo-cancelled microphone may deliver nothing before it is dropped.
  std::chrono::milliseconds esperaPronto{10000};
  std::chrono::milliseconds limiteSemAudio{3000};

 private:
  void xDefinirModo(const std::string& modo, const std::string& dispositivo);
  void xSinalizarPronto();
  void xEntregar(const float* amostras, uint32_t quantidade);
  void xExecutar(bool cancelarEco, bool usarDispositivos);
  bool xlCapturarDsp();
  bool xlCapturarPulse();
  void xGerarSilencio(bool simulado);

  std::shared_ptr<DispositivosAudio> dispositivos_;
  std::function<void(const float*)> aoBloco_;
  std::thread trabalhador_;
  std::atomic<bool> rodando_{false};
  mutable std::mutex mutex_;
  std::string modo_ = "parado";
  std::string dispositivo_ = "-";
  std::vector<float> pendentes_;
  bool pronto_ = false;
  std::condition_variable condicao_;
};

// The texts that describe a device's format in the mode texts:
// rate " Hz/" channels " canais".
std::string xaFormatoDispositivo(const InfoDispositivoAudio& info);

}  // namespace vantor
