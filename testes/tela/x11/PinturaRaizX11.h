#pragma once

// Paints the whole root window of an X display one colour (0xRRGGBB), as an
// application drawing on the screen would: the server reports it as damage.
// False when the display cannot be opened. (Xlib stays out of the test
// files: its macros would reach the test files compiled after them.)

#include <cstdint>
#include <string>

namespace vantor::testes {

bool xlPintarRaizX11(const std::string& display, std::uint32_t cor);

}  // namespace vantor::testes
