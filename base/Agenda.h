#pragma once

#include <cstdint>
#include <functional>

#include "base/Relogio.h"

namespace vantor {

// Callbacks run later, as a seam: every timer a test must move (a tick, a
// deadline shown in a window, an echo wait) is asked of an Agenda instead of
// the toolkit. The program's agenda runs its callbacks on the UI thread from
// the toolkit's event loop (dialogos/); a test's agenda runs them when the
// test moves its clock (testes/comum/AgendaTeste.h). Times are read on
// xoRelogio(), so a deadline checked by hand and a callback agree.
//
// Thread rules: every call, and every callback, on the thread that owns the
// agenda (the UI thread in the program). A callback may schedule and cancel,
// itself included.
class Agenda {
 public:
  // Names one scheduled callback; 0 is never given out ("none").
  using Id = std::uint64_t;

  virtual ~Agenda() = default;

  // The clock the agenda's times are read on.
  virtual Relogio& xoRelogio() = 0;

  // Calls `acao` once, `milissegundos` (>= 0) from now.
  virtual Id xnDepois(int milissegundos, std::function<void()> acao) = 0;

  // Calls `acao` every `milissegundos` (> 0), the first time one interval
  // from now, until cancelled.
  virtual Id xnACada(int milissegundos, std::function<void()> acao) = 0;

  // After it returns the callback is not called again. An unknown id, 0 or
  // one already run or cancelled is ignored.
  virtual void xCancelar(Id id) = 0;
};

}  // namespace vantor
