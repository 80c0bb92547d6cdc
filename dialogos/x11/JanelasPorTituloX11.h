#pragma once

// Finding the top-level windows of programs on an X display by their title.

#include <X11/Xlib.h>

#include <string>
#include <vector>

namespace vantor {

// Every window of the display whose title (xaTituloJanelaX11) is exactly
// `titulo`, top-most first, mapped or not; override-redirect windows (menus,
// tips) and windows embedded in another program's (XEmbed: the icon in a tray,
// titled with the application's name) left out. The whole tree is searched: a window manager puts a client
// below its frame (KWin two levels down: frame, wrapper, client), and a window
// its program hid is given back to the root (and leaves the manager's
// _NET_CLIENT_LIST). A match's own children are not searched.
std::vector<Window> xoJanelasPorTituloX11(Display* tela, const std::string& titulo);

}  // namespace vantor
