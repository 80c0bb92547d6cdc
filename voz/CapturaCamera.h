#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/Relogio.h"
#include "voz/Cameras.h"

namespace vantor {

// Captures the customer's own camera while it is switched on during a voice
// call: opens the first camera, picks one of its native sizes
// (xnEscolherTamanhoCamera), asks for BGRA and hands at most one image
// every 62 ms to a function, on its reader thread. The images are width x
// height pixels of 4 bytes (blue, green, red, unused), rows top-down and
// packed; the bytes are valid only while the function runs.
//
// xlIniciar, xParar, xaNome and destruction come from the voice engine's
// task queue.
class CapturaCamera {
 public:
  using AoImagem = std::function<void(const uint8_t* bgra, int32_t largura, int32_t altura)>;

  explicit CapturaCamera(std::shared_ptr<Cameras> cameras);
  ~CapturaCamera();
  CapturaCamera(const CapturaCamera&) = delete;
  CapturaCamera& operator=(const CapturaCamera&) = delete;

  // Stops a running capture, then starts the reader thread and waits up to
  // `esperaPartida` for it to report. True when the camera delivers (the
  // thread goes on); false with `erro` set otherwise (the thread is then
  // stopped). `erro` is written only on failure.
  bool xlIniciar(AoImagem aoImagem, std::string& erro);
  // Stops the reader thread and joins it (at most one read and one image).
  void xParar();
  std::string xaNome() const;

  std::chrono::milliseconds esperaPartida{15000};  // settable for tests
  // The clock the 62 ms are counted on (settable for tests, before
  // xlIniciar; it must outlive the capture).
  Relogio* relogio = &xoRelogioSistema();
  static constexpr auto kIntervaloMinimo = std::chrono::milliseconds(62);

 private:
  struct Partida;
  static void xLer(std::shared_ptr<Cameras> cameras, AoImagem aoImagem,
                   std::shared_ptr<std::atomic<bool>> parar, std::shared_ptr<Partida> partida,
                   Relogio* relogio);

  std::shared_ptr<Cameras> cameras_;
  std::thread leitor_;
  std::shared_ptr<std::atomic<bool>> parar_ = std::make_shared<std::atomic<bool>>(false);
  std::string nome_;
};

// The size to ask a camera for, as an index into `tamanhos`, or -1 when
// none fits: only sizes within 1..1280 x 1..720 count; one at least 640
// wide beats any narrower one; among those at least 640 wide the smallest
// area wins, among narrower ones the largest; on equal areas the earlier.
int32_t xnEscolherTamanhoCamera(const std::vector<TamanhoCamera>& tamanhos);

// Nearest-neighbour reduction of packed BGRA pixels to fit within
// maxLargura x maxAltura, never enlarging; each side of the result is even
// and at least 2. An empty image (a side below 1) gives an empty result.
void xReduzirBgra(const uint8_t* pixels, int32_t largura, int32_t altura, int32_t maxLargura,
                  int32_t maxAltura, std::vector<uint8_t>& saida, int32_t& saidaLargura,
                  int32_t& saidaAltura);

}  // namespace vantor
