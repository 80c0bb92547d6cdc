#pragma once

namespace vantor {

// Whether a session bus exists: named in the environment
// (DBUS_SESSION_BUS_ADDRESS) or at its usual place ($XDG_RUNTIME_DIR/bus).
// Without one nothing should be asked of it: GIO would otherwise try to
// start a bus of its own on the X display.
bool xlHaBarramentoSessao();

}  // namespace vantor
