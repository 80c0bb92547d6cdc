#pragma once

#include "tela/MapaTeclado.h"

#include <memory>
#include <string>

namespace vantor {

// The keyboard layout the Wayland compositor types with: the keymap it gives
// every client's keyboard (wl_keyboard), read once when made. XWayland's copy
// of it is not to be trusted: an XWayland that regenerated (its last client
// gone) is back on the server's default layout while the compositor's stays.
// `display` is a display name or the absolute path of its socket ("" is
// $WAYLAND_DISPLAY). Null with the reason when the compositor cannot be
// reached, has no keyboard or does not answer within `limiteMs`.
std::unique_ptr<MapaTeclado> xoCriarMapaTecladoCompositor(const std::string& display,
                                                         std::string& erro,
                                                         int limiteMs = 3000);

}  // namespace vantor
