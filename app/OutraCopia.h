#pragma once

// Bringing the copy of the program that already runs to the front, from a
// second start. The window is found on the X display by its title and raised
// the EWMH way.

#include <string>

namespace vantor {

// Looks for a top-level window of another process whose title (_NET_WM_NAME,
// else WM_NAME) is exactly `titulo`, shown or minimised; a minimised one is
// mapped again, then the window manager is asked to activate it
// (_NET_ACTIVE_WINDOW) and the window is raised (which is all there is
// without a window manager). False when there is no display or no such
// window (a window hidden in the notification area counts as none).
bool xlAtivarJanelaOutraCopia(const std::string& titulo);

}  // namespace vantor
