#pragma once

#include <atomic>
#include <cstdint>

namespace vantor {

// Monotonic time and the waits measured on it, as a seam: code whose time
// limits tests must check takes a clock by constructor; the program passes
// xoRelogioSistema(), a test passes a clock it moves itself. Both calls may
// come from any thread.
class Relogio {
 public:
  virtual ~Relogio() = default;
  // Milliseconds of a monotonic clock; only differences matter.
  virtual std::int64_t xnAgoraMs() = 0;
  // Waits `milissegundos` of this clock, returning early once `cancelar` is
  // set (the system clock sees it within 100 ms).
  virtual void xEsperar(int milissegundos, const std::atomic<bool>& cancelar) = 0;
};

// The system's steady clock; one object for the whole program.
Relogio& xoRelogioSistema();

}  // namespace vantor
