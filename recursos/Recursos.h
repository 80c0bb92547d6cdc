#pragma once

#include <cstdint>

namespace vantor::fabrica {

// The brand logo: a complete PNG file (142 x 118, 8-bit RGBA, white drawing on
// transparent ground), meant to be drawn on the primary colour.
extern const unsigned char LogoPng[];
extern const std::uint32_t TamanhoLogoPng;

}  // namespace vantor::fabrica
