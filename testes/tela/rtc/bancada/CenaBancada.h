#pragma once

// The screen benchmarks' scene on an X display: a full-screen window of
// scrolling text and, above it, a mark over the point the attendant samples
// ("azul", at three quarters of the width and height). Its own X connection
// and thread.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace vantor::bancada {

class CenaBancada {
 public:
  explicit CenaBancada(const std::string& nome);
  ~CenaBancada();
  CenaBancada(const CenaBancada&) = delete;
  CenaBancada& operator=(const CenaBancada&) = delete;

  // Text scrolling 3 pixels a frame at 15 frames/s, or still (as it was
  // last drawn).
  void xRolar(bool rolar);
  // Gives the mark the colour `cor` (0xRRGGBB) and the size largura × altura
  // around the sampled point; returns when the X server has drawn it.
  void xMarcar(unsigned cor, int largura, int altura);

 private:
  void xRodar(const std::string& nome);

  std::mutex mutex;
  std::condition_variable feito;
  bool rolar = true;
  bool pedido = false;
  unsigned cor = 0xFFFFFF;
  int larguraMarca = 0, alturaMarca = 0;
  std::atomic<bool> parar{false};
  std::thread thread;
};

}  // namespace vantor::bancada
