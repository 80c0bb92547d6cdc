#pragma once

// A layout as a table filled key by key by whoever reads the desktop's
// layout (an X display, a Wayland compositor's keymap): each keysym keeps the
// best combination offered for it.
//
// Threads: filled on one thread, then read-only.

#include <cstdint>
#include <functional>
#include <map>
#include <tuple>

#include "tela/MapaTeclado.h"

namespace vantor {

class MapaTecladoTabela final : public MapaTeclado {
 public:
  // Offers `keysym` on the key `tecla` (an X keycode: evdev + 8) with the
  // real modifiers `mascara` (bit n: Shift, Lock, Control, Mod1..Mod5) held.
  // Kept when better than what the keysym has: fewer modifiers, then Shift
  // before AltGr (the lower mask), then the lower key. `teclaModificador`
  // gives the key that sets a modifier bit (9 or more; anything lower: no
  // key does, and the offer is dropped).
  void xOferecer(uint32_t keysym, uint32_t tecla, uint32_t mascara,
                 const std::function<uint32_t(unsigned bit)>& teclaModificador);

  bool xlCombinacao(uint32_t keysym, CombinacaoTecla& combinacao) const override;

 private:
  std::map<uint32_t, std::tuple<int, uint32_t, uint32_t>> ordem;
  std::map<uint32_t, CombinacaoTecla> tabela;
};

}  // namespace vantor
