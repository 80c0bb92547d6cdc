#pragma once

#include "tela/MapaTeclado.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vantor {

// The keyboard layout of an X display, read once when made: for each keysym
// the key of the lowest level that gives it in the active group, with the
// modifier keys that select that level (Shift, AltGr). "" is $DISPLAY. Null
// with the reason when the display or its XKB map cannot be read.
std::unique_ptr<MapaTeclado> xoCriarMapaTecladoX11(const std::string& display, std::string& erro);

// The keysym by which the character a key gives is also sent: its Unicode
// keysym (Latin-1 keysyms are their code points); 0 for none (a dead key
// types nothing itself: dead_tilde is no "~").
uint32_t xnKeysymUnicode(uint32_t keysym);

}  // namespace vantor
