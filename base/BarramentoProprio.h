#pragma once

// A session bus of the program's own, for a session that has none (an X
// display started without one, a remote display, the tests' Xvfb). There the
// toolkit's accessibility bridge and GIO would otherwise have dbus-launch
// start a bus bound to the display, and the bus starts the accessibility
// bus: daemons that outlive the program. Instead the program runs
// `dbus-daemon --session` as its child for its whole life: the toolkit's
// bridge, GIO and what they start find it through DBUS_SESSION_BUS_ADDRESS,
// and the kernel ends it (SIGTERM) when the program's process ends, however
// it ends; what it started (the accessibility bus's launcher) goes with it.
// The bus is not the session's: xlHaBarramentoSessao says there is none
// (SUPORTE_BARRAMENTO_PROPRIO names it), so the program asks nothing of it,
// and a copy started from this one makes its own.

#include <sys/types.h>

#include <string>

namespace vantor {

class BarramentoProprio {
 public:
  BarramentoProprio() = default;
  // Ends the bus (SIGTERM, and waits for it: 5 s, then SIGKILL).
  ~BarramentoProprio();
  BarramentoProprio(const BarramentoProprio&) = delete;
  BarramentoProprio& operator=(const BarramentoProprio&) = delete;

  // Where the session has no bus, starts one and puts its address in the
  // environment; call before any thread starts. True when there is a bus
  // now (the session's, or this one); false with `erro` when none could be
  // started (no dbus-daemon): the toolkit is left to do as it does.
  bool xlIniciar(std::string& erro);
  // Ends the bus started, if any, and waits for it.
  void xEncerrar();

 private:
  pid_t processo_ = -1;
};

}  // namespace vantor
