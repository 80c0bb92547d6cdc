#pragma once

// Bringing the copy of the program that already runs to the front, from a
// second start. The window is found on the X display by its title; the first
// copy is asked to show it (a client message it listens for: only the
// program itself can show a window it hid) and, where it is on screen or
// minimised, the window manager is asked to activate it the EWMH way.

#include <functional>
#include <string>

class wxTopLevelWindow;

namespace vantor {

// The client message a second start sends to the first copy's window.
inline constexpr const char* kPedidoMostrarJanela = "_VANTOR_SUPORTE_MOSTRAR";

// Looks for a top-level window of another process whose title (_NET_WM_NAME,
// else WM_NAME) is exactly `titulo`: shown, minimised or hidden (unmapped).
// It gets the request to show itself; a minimised one is also mapped again;
// then the window manager is asked to activate it (_NET_ACTIVE_WINDOW) and
// the window is raised (which is all there is without a window manager).
// False when there is no display or no such window.
bool xlAtivarJanelaOutraCopia(const std::string& titulo);

// From now on a request to show itself that reaches the window's X window
// calls `aoPedido` (on the UI thread, after the event's handling). The
// window gets its X window now if it has none yet. Lasts as long as the
// window; nothing on a display that is not X11.
void xOuvirPedidoMostrar(wxTopLevelWindow& janela, std::function<void()> aoPedido);

}  // namespace vantor
