#pragma once

// The title a top-level X window shows: _NET_WM_NAME (UTF-8), else WM_NAME.

#include <X11/Xlib.h>

#include <string>

namespace vantor {

// Empty when the window has neither property.
std::string xaTituloJanelaX11(Display* tela, Window janela);

}  // namespace vantor
