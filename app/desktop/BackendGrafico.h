#pragma once

// Which display backend the toolkit starts on. On a Wayland session the
// program runs on XWayland: the drawing overlay, finding the other copy and
// the tray icon need X11. Only this process: the programs it starts get the
// session as it was.

#include <functional>
#include <string>

namespace vantor {

// The value for GDK_BACKEND, from the process's environment (`variavel`
// gives a variable's value, null when unset): "x11" on a Wayland session
// (WAYLAND_DISPLAY set, or XDG_SESSION_TYPE "wayland") that has an X server
// (DISPLAY set), unless GDK_BACKEND was already chosen; "" to leave the
// toolkit's own choice.
std::string xaBackendGrafico(const std::function<const char*(const char*)>& variavel);

// Which display the toolkit was given, for the error when it cannot open it:
// DISPLAY, WAYLAND_DISPLAY and GDK_BACKEND as `nome="valor"` (or `nome`
// "não definida"), separated by ", ".
std::string xaDescricaoTela(const std::function<const char*(const char*)>& variavel);

}  // namespace vantor
