#pragma once

#include "tela/InjetorEntrada.h"
#include "tela/MapaTeclado.h"
#include "tela/SessaoPortal.h"

#include <functional>
#include <memory>

namespace vantor {

// Input through the desktop portal's remote-desktop session (Wayland). Each
// command goes to the session `sessaoAtual` gives at that moment; without
// one, or without the control granted by the user, nothing is sent (0).
// Pointer positions land on the stream that holds them, with that stream's
// own coordinates (a point on no monitor, beside a smaller one on the picture
// of all of them, on the nearest stream's edge), and keys go by keysym
// (the Windows virtual-key table of X11). Text goes by the desktop's layout
// `teclado` where it has the character: its key by evdev code with the
// modifiers of its level held (a keysym alone may land on another level);
// a character with an accent the layout has no key for is typed as its dead
// key and base letter ("ã" = dead tilde, "a"), since the portal drops a
// ready-made one; anything else, and everything without `teclado`, by keysym.
std::unique_ptr<InjetorEntrada> xoCriarInjetorPortal(
    std::function<std::shared_ptr<SessaoPortal>()> sessaoAtual,
    std::shared_ptr<const MapaTeclado> teclado = nullptr);

// The dead-key keysym and base character that type `c`; false when `c` is
// not typed through a dead key.
bool xlDecomporAcento(char32_t c, uint32_t& teclaMorta, char32_t& base);

}  // namespace vantor
