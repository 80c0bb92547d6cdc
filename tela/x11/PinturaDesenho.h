#pragma once

#include "tela/ModeloDesenho.h"

#include <cstdint>
#include <vector>

namespace vantor {

// Paints the figures for a region of largura × altura pixels: one 32-bit
// 0xAARRGGBB value per pixel, rows top-down; alpha is 0 where nothing is
// drawn and 255 where something is (no antialiasing, so no edge pixel is
// half transparent). Pen and font follow the region's size; the text font
// is Liberation Sans bold. Empty for a size of 0 or less.
std::vector<uint32_t> xoPintarDesenho(const ModeloDesenho& modelo, int largura, int altura);

}  // namespace vantor
