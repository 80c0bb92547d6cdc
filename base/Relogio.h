#pragma once

#include <atomic>
#include <cstdint>

namespace vantor {

// Monotonic time and the waits measured on it, and the wall clock, as a
// seam: every deadline,
// throttle and pause that tests must check is measured on a clock that is
// never null: a `Relogio&` argument, or a settings record's
// `std::reference_wrapper<Relogio>` that starts as the system's. The program
// passes xoRelogioSistema(), a test passes a clock it moves itself. Only
// device pacing (a loop that keeps step with a sound card, a camera or an
// encoder) reads the steady clock itself. All calls may come from any thread.
class Relogio {
 public:
  virtual ~Relogio() = default;
  // Milliseconds of a monotonic clock; only differences matter.
  virtual std::int64_t xnAgoraMs() = 0;
  // Seconds since 1970-01-01 UTC on the wall clock, for dates and clock times
  // shown or stored (never for a deadline: it jumps when the time is set).
  virtual std::int64_t xnAgoraParedeSegundos() = 0;
  // Waits `milissegundos` of this clock, returning early once `cancelar` is
  // set (the system clock sees it within 100 ms).
  virtual void xEsperar(int milissegundos, const std::atomic<bool>& cancelar) = 0;
  // The same with a flag that may be null (then nothing cuts the wait short).
  void xPausar(int milissegundos, const std::atomic<bool>* cancelar = nullptr);
};

// The system's steady clock; one object for the whole program. Its waits are
// xEsperarInterrompivel's.
Relogio& xoRelogioSistema();

}  // namespace vantor
