#pragma once

// Inside vantor_midia_rtc only: a thread of its own that calls a step every
// so many milliseconds of a clock until it is stopped. The step must not
// block (it queues work on the connection's event thread).

#include "base/Relogio.h"

#include <atomic>
#include <functional>
#include <thread>

namespace vantor::rtcgst {

class Periodico {
 public:
  Periodico() = default;
  ~Periodico() { xParar(); }
  Periodico(const Periodico&) = delete;
  Periodico& operator=(const Periodico&) = delete;

  // Owner's thread, once; the first step comes `intervalo` ms after it.
  void xIniciar(Relogio& relogio, int intervalo, std::function<void()> passo);
  // Returns once no step runs or will (owner's thread; again does nothing).
  void xParar();

 private:
  std::atomic<bool> parar{false};
  std::thread thread;
};

}  // namespace vantor::rtcgst
