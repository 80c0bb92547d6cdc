#pragma once

// Top-level X windows seen from outside a program, for tests that drive a
// native box (whose toolkit object the test cannot reach) or another process.

#include <string>
#include <vector>

namespace vantor::testes {

// An X window id (Xlib's Window), without pulling Xlib's macros (None,
// Status...) into every test.
using JanelaX = unsigned long;

// The mapped (viewable) top-level windows whose title (_NET_WM_NAME, else
// WM_NAME) is exactly the text, searched two levels under the root (with or
// without a window manager's frames).
std::vector<JanelaX> xoJanelasPorTitulo(const std::string& titulo);
// Gives the first such window the keyboard focus and puts the pointer on it,
// so that keys and clicks of wxUIActionSimulator reach it on a display
// without a window manager. False when none is mapped.
bool xlFocarJanelaPorTitulo(const std::string& titulo);
// Types the text through XTest into whatever holds the keyboard focus on the
// display: printable ASCII (shifted where the key map has it on the second
// level), "\t" (Tab) and "\n" (Return). False for any other character
// (nothing is typed then).
bool xlDigitar(const std::string& texto);
// Asks the first such window to close, as a window manager's close box does
// (WM_DELETE_WINDOW). False when none is mapped.
bool xlPedirFechamento(const std::string& titulo);
// Whether a notification-area host owns the display's tray selection.
bool xlBandejaNoDisplay();

}  // namespace vantor::testes
