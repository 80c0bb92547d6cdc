#pragma once

#include "tela/MapaTeclado.h"

#include <memory>
#include <string>

namespace vantor {

// The keyboard layout of an X display (on Wayland, XWayland's: the
// compositor gives it its own layout), read once when made: for each keysym
// the key of the lowest level that gives it in the active group, with the
// modifier keys that select that level (Shift, AltGr). "" is $DISPLAY. Null
// with the reason when the display or its XKB map cannot be read.
std::unique_ptr<MapaTeclado> xoCriarMapaTecladoX11(const std::string& display, std::string& erro);

}  // namespace vantor
