#pragma once

// The desktop's keyboard layout, as typing through the desktop portal needs
// it: which key, with which modifiers held, gives a keysym. Sent as the
// keysym alone, a symbol can land on the wrong level: KDE 5.27 presses the
// first key that has it on any level without the level's modifiers ("<"
// comes out "z" on a Brazilian keyboard). The real ones read the layout of
// an X display (tela/x11/MapaTecladoX11.h) or the one the Wayland compositor
// gives its clients (tela/wayland/TecladoCompositor.h).
//
// Threads: read-only after construction; any thread.

#include <cstdint>
#include <vector>

namespace vantor {

// evdev codes of the key and of the modifier keys held around it (pressed in
// this order before it, released after it in reverse).
struct CombinacaoTecla {
  uint32_t codigo = 0;
  std::vector<uint32_t> modificadores;
};

class MapaTeclado {
 public:
  virtual ~MapaTeclado() = default;
  // The combination that types `keysym` (Unicode keysyms, 0x01000000 +
  // code point, also match the layout's named ones: € is EuroSign); false
  // when no key of the layout gives it.
  virtual bool xlCombinacao(uint32_t keysym, CombinacaoTecla& combinacao) const = 0;
};

}  // namespace vantor
