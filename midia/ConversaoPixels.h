#pragma once

#include <cstdint>

namespace vantor {

// A rectangle of a picture, in its pixels: columns [x, x + largura), rows
// [y, y + altura).
struct RetanguloPixels {
  int x = 0;
  int y = 0;
  int largura = 0;
  int altura = 0;
  bool operator==(const RetanguloPixels&) const = default;
};

// Pixels here are 4 bytes B, G, R and one byte that carries nothing, rows
// top-down. Every function does nothing when a size is 0 or less.

// Nearest-neighbour resize between packed pictures (rows of exactly width × 4
// bytes): target pixel (tx, ty) is source pixel (tx × sw / tw, ty × sh / th).
void xRedimensionarBgra(const uint8_t* origem, int larguraOrigem, int alturaOrigem,
                        uint8_t* destino, int larguraDestino, int alturaDestino);

// Reduction by an integer factor: each target pixel is the rounded mean of a
// divisor × divisor block of the source (a source of divisor × largura by
// divisor × altura). Used where the picture of all monitors is halved.
void xReduzirBgra(const uint8_t* origem, int passoOrigem, int divisor, uint8_t* destino,
                  int largura, int altura);

// BGRA to planar I420 with the BT.601 limited-range coefficients, integer
// arithmetic, chroma from the mean (rounded down) of each 2 × 2 block.
// Width and height must be even.
void xConverterBgraParaI420(const uint8_t* bgra, int passoBgra, int largura, int altura, uint8_t* y,
                            int passoY, uint8_t* u, int passoU, uint8_t* v, int passoV);

// xReduzirBgra with divisor 2 followed by xConverterBgraParaI420, in one
// pass and with the same result: the source is 2 × largura by 2 × altura
// pixels, rows passoBgra bytes apart; largura and altura (the I420 picture's)
// must be even.
void xReduzirEConverterBgraParaI420(const uint8_t* bgra, int passoBgra, int largura, int altura,
                                    uint8_t* y, int passoY, uint8_t* u, int passoU, uint8_t* v,
                                    int passoV);

// I420 to packed RGB (3 bytes a pixel, rows largura × 3 bytes apart), the
// inverse BT.601 limited-range conversion, clamped to 0..255.
void xConverterI420ParaRgb(const uint8_t* y, int passoY, const uint8_t* u, int passoU,
                           const uint8_t* v, int passoV, int largura, int altura, uint8_t* rgb);

// Draws a cursor picture (premultiplied ARGB, one 32-bit value a pixel, as
// the X server gives it) with its top-left corner at (x, y) of the picture,
// blended over it; the parts outside the picture are left out.
void xDesenharCursor(uint8_t* bgra, int passo, int largura, int altura, const uint32_t* argb,
                     int larguraCursor, int alturaCursor, int x, int y);

}  // namespace vantor
