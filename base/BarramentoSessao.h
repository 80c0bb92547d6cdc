#pragma once

namespace vantor {

// The variable that names the program's own bus (BarramentoProprio), which
// the environment's DBUS_SESSION_BUS_ADDRESS then names too.
inline constexpr const char* kVariavelBarramentoProprio = "SUPORTE_BARRAMENTO_PROPRIO";

// Whether a session bus exists: named in the environment
// (DBUS_SESSION_BUS_ADDRESS) or at its usual place ($XDG_RUNTIME_DIR/bus).
// Without one nothing should be asked of it: GIO would otherwise try to
// start a bus of its own on the X display. A program's own bus (this one's,
// or the one a copy that started this one had) is not the session's.
bool xlHaBarramentoSessao();

}  // namespace vantor
