#pragma once

// Pictures of what a window test shows, as PNG files in the build folder
// (<build>/capturas), read from the X server itself (XGetImage of the root
// window), so they show exactly what a user would see on the display.

#include <string>

class wxWindow;

namespace vantor::testes {

// The folder (created when missing).
std::string xaPastaCapturas();
// The screen area of the window (the whole screen for null), raised first,
// saved as <pasta>/<nome>.png; the file's path, or "" when it failed.
std::string xaSalvarCaptura(const std::string& nome, wxWindow* janela = nullptr);

}  // namespace vantor::testes
