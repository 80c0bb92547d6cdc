#pragma once

#include "tela/MapaTeclado.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vantor {

// The layout of a keymap in XKB's text form (what a Wayland compositor hands
// its clients), for layout `grupo` (the one in use; 0 when unknown): for each
// keysym the key of the lowest level that gives it, with the modifier keys
// that select that level (Shift, AltGr), as the X display's map does. Null
// with the reason when the text is no keymap.
std::unique_ptr<MapaTeclado> xoMapaTecladoDoKeymap(const std::string& texto, uint32_t grupo,
                                                   std::string& erro);

}  // namespace vantor
