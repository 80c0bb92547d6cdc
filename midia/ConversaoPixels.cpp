#include "midia/ConversaoPixels.h"

#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vantor {

void xRedimensionarBgra(const uint8_t* origem, int larguraOrigem, int alturaOrigem,
                        uint8_t* destino, int larguraDestino, int alturaDestino) {
  if (larguraDestino <= 0 || alturaDestino <= 0 || larguraOrigem <= 0 || alturaOrigem <= 0) return;
  for (int ty = 0; ty < alturaDestino; ++ty) {
    const int64_t sy = int64_t{ty} * alturaOrigem / alturaDestino;
    const uint8_t* linha = origem + sy * larguraOrigem * 4;
    uint8_t* saida = destino + int64_t{ty} * larguraDestino * 4;
    for (int tx = 0; tx < larguraDestino; ++tx) {
      const int64_t sx = int64_t{tx} * larguraOrigem / larguraDestino;
      std::memcpy(saida + int64_t{tx} * 4, linha + sx * 4, 4);
    }
  }
}

void xReduzirBgra(const uint8_t* origem, int passoOrigem, int divisor, uint8_t* destino,
                  int largura, int altura) {
  if (largura <= 0 || altura <= 0 || divisor <= 0) return;
  const unsigned area = static_cast<unsigned>(divisor * divisor);
  for (int ty = 0; ty < altura; ++ty) {
    uint8_t* saida = destino + int64_t{ty} * largura * 4;
    for (int tx = 0; tx < largura; ++tx) {
      unsigned soma[3] = {0, 0, 0};
      for (int dy = 0; dy < divisor; ++dy) {
        const uint8_t* p =
            origem + (int64_t{ty} * divisor + dy) * passoOrigem + int64_t{tx} * divisor * 4;
        for (int dx = 0; dx < divisor; ++dx, p += 4) {
          soma[0] += p[0];
          soma[1] += p[1];
          soma[2] += p[2];
        }
      }
      for (int c = 0; c < 3; ++c)
        saida[tx * 4 + c] = static_cast<uint8_t>((soma[c] + area / 2) / area);
      saida[tx * 4 + 3] = 0;
    }
  }
}

namespace {

uint8_t xnLuma(const uint8_t* p) {
  return static_cast<uint8_t>(((66 * p[2] + 129 * p[1] + 25 * p[0] + 128) >> 8) + 16);
}

// Columns [inicio, fim) of one pair of rows, a 2 × 2 block at a time.
void xConverterColunas(const uint8_t* l0, const uint8_t* l1, uint8_t* y0, uint8_t* y1, uint8_t* ul,
                       uint8_t* vl, int inicio, int fim) {
  for (int c = inicio; c + 1 < fim; c += 2) {
    const uint8_t* a = l0 + c * 4;
    const uint8_t* b = a + 4;
    const uint8_t* d = l1 + c * 4;
    const uint8_t* e = d + 4;
    y0[c] = xnLuma(a);
    y0[c + 1] = xnLuma(b);
    y1[c] = xnLuma(d);
    y1[c + 1] = xnLuma(e);
    const int bm = (a[0] + b[0] + d[0] + e[0]) >> 2;
    const int gm = (a[1] + b[1] + d[1] + e[1]) >> 2;
    const int rm = (a[2] + b[2] + d[2] + e[2]) >> 2;
    // >> on a negative int is an arithmetic shift in C++20.
    ul[c / 2] = static_cast<uint8_t>(((-38 * rm - 74 * gm + 112 * bm + 128) >> 8) + 128);
    vl[c / 2] = static_cast<uint8_t>(((112 * rm - 94 * gm - 18 * bm + 128) >> 8) + 128);
  }
}

#if defined(__SSE2__)
// The same integer arithmetic eight columns at a time (SSE2 is part of every
// x86-64 processor). Each pixel's B, G, R, X widened to 16 bits and
// multiplied by (cB, cG, cR, 0) pairwise gives two 32-bit halves of its sum.

// Four pixels' halves in a and four in b → the four sums.
__m128i xoSomasPares(__m128i a, __m128i b) {
  const __m128 fa = _mm_castsi128_ps(a), fb = _mm_castsi128_ps(b);
  return _mm_add_epi32(_mm_castps_si128(_mm_shuffle_ps(fa, fb, _MM_SHUFFLE(2, 0, 2, 0))),
                       _mm_castps_si128(_mm_shuffle_ps(fa, fb, _MM_SHUFFLE(3, 1, 3, 1))));
}

// Luma of the four pixels in 16 bytes, as four 32-bit values.
__m128i xoLuma4(__m128i pixels) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i coef = _mm_setr_epi16(25, 129, 66, 0, 25, 129, 66, 0);
  const __m128i soma = xoSomasPares(_mm_madd_epi16(_mm_unpacklo_epi8(pixels, zero), coef),
                                    _mm_madd_epi16(_mm_unpackhi_epi8(pixels, zero), coef));
  return _mm_add_epi32(_mm_srli_epi32(_mm_add_epi32(soma, _mm_set1_epi32(128)), 8),
                       _mm_set1_epi32(16));
}

// Eight luma values (32-bit, in two registers) stored as bytes.
void xGravar8(uint8_t* destino, __m128i a, __m128i b) {
  const __m128i curtos = _mm_packs_epi32(a, b);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(destino), _mm_packus_epi16(curtos, curtos));
}

// Four chroma values (32-bit) stored as bytes.
void xGravar4(uint8_t* destino, __m128i a) {
  const __m128i curtos = _mm_packs_epi32(a, a);
  const int bytes = _mm_cvtsi128_si32(_mm_packus_epi16(curtos, curtos));
  std::memcpy(destino, &bytes, 4);
}

// One chroma plane's four values from the means of four blocks (16-bit
// B, G, R, X, two blocks a register).
__m128i xoCroma4(__m128i medias01, __m128i medias23, __m128i coef) {
  const __m128i soma = xoSomasPares(_mm_madd_epi16(medias01, coef), _mm_madd_epi16(medias23, coef));
  return _mm_add_epi32(_mm_srai_epi32(_mm_add_epi32(soma, _mm_set1_epi32(128)), 8),
                       _mm_set1_epi32(128));
}

// The 16-bit means of the two 2 × 2 blocks in four pixels of each row.
__m128i xoMediasBlocos(__m128i linha0, __m128i linha1) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i p01 = _mm_add_epi16(_mm_unpacklo_epi8(linha0, zero), _mm_unpacklo_epi8(linha1, zero));
  const __m128i p23 = _mm_add_epi16(_mm_unpackhi_epi8(linha0, zero), _mm_unpackhi_epi8(linha1, zero));
  const __m128i somas = _mm_add_epi16(_mm_unpacklo_epi64(p01, p23), _mm_unpackhi_epi64(p01, p23));
  return _mm_srli_epi16(somas, 2);
}

// Eight columns of a pair of rows (a: the upper row's eight pixels in two
// registers, b: the lower's) into luma, and the four chroma values.
void xConverter8(__m128i a0, __m128i a1, __m128i b0, __m128i b1, uint8_t* y0, uint8_t* y1,
                 uint8_t* ul, uint8_t* vl) {
  const __m128i coefU = _mm_setr_epi16(112, -74, -38, 0, 112, -74, -38, 0);
  const __m128i coefV = _mm_setr_epi16(-18, -94, 112, 0, -18, -94, 112, 0);
  xGravar8(y0, xoLuma4(a0), xoLuma4(a1));
  xGravar8(y1, xoLuma4(b0), xoLuma4(b1));
  const __m128i m01 = xoMediasBlocos(a0, b0), m23 = xoMediasBlocos(a1, b1);
  xGravar4(ul, xoCroma4(m01, m23, coefU));
  xGravar4(vl, xoCroma4(m01, m23, coefV));
}

__m128i xoLer(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// Columns [0, result) of one pair of rows, eight at a time.
int xnConverterColunas8(const uint8_t* l0, const uint8_t* l1, uint8_t* y0, uint8_t* y1,
                        uint8_t* ul, uint8_t* vl, int largura) {
  int c = 0;
  for (; c + 8 <= largura; c += 8) {
    xConverter8(xoLer(l0 + c * 4), xoLer(l0 + c * 4 + 16), xoLer(l1 + c * 4),
                xoLer(l1 + c * 4 + 16), y0 + c, y1 + c, ul + c / 2, vl + c / 2);
  }
  return c;
}

// Four source pixels of each of two rows (16 bytes each) → the two pixels
// of their 2 × 2 means, rounded as xReduzirBgra, as 16-bit B, G, R, X.
__m128i xoReduzir2(__m128i linha0, __m128i linha1) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i p01 = _mm_add_epi16(_mm_unpacklo_epi8(linha0, zero), _mm_unpacklo_epi8(linha1, zero));
  const __m128i p23 = _mm_add_epi16(_mm_unpackhi_epi8(linha0, zero), _mm_unpackhi_epi8(linha1, zero));
  const __m128i somas = _mm_add_epi16(_mm_unpacklo_epi64(p01, p23), _mm_unpackhi_epi64(p01, p23));
  // The unused byte comes out 0, as xReduzirBgra writes it.
  const __m128i semX = _mm_setr_epi16(-1, -1, -1, 0, -1, -1, -1, 0);
  return _mm_and_si128(_mm_srli_epi16(_mm_add_epi16(somas, _mm_set1_epi16(2)), 2), semX);
}

// Eight reduced pixels of one target row from two source rows (16 pixels
// each), in two registers of four packed pixels.
void xReduzir8(const uint8_t* s0, const uint8_t* s1, __m128i& r0, __m128i& r1) {
  const __m128i a = xoReduzir2(xoLer(s0), xoLer(s1));
  const __m128i b = xoReduzir2(xoLer(s0 + 16), xoLer(s1 + 16));
  const __m128i c = xoReduzir2(xoLer(s0 + 32), xoLer(s1 + 32));
  const __m128i d = xoReduzir2(xoLer(s0 + 48), xoLer(s1 + 48));
  r0 = _mm_packus_epi16(a, b);
  r1 = _mm_packus_epi16(c, d);
}

// Target columns [0, result) of one pair of target rows from their four
// source rows, eight at a time.
int xnReduzirEConverterColunas8(const uint8_t* const s[4], uint8_t* y0, uint8_t* y1, uint8_t* ul,
                                uint8_t* vl, int largura) {
  int c = 0;
  for (; c + 8 <= largura; c += 8) {
    __m128i a0, a1, b0, b1;
    xReduzir8(s[0] + c * 8, s[1] + c * 8, a0, a1);
    xReduzir8(s[2] + c * 8, s[3] + c * 8, b0, b1);
    xConverter8(a0, a1, b0, b1, y0 + c, y1 + c, ul + c / 2, vl + c / 2);
  }
  return c;
}
#endif

}  // namespace

void xConverterBgraParaI420(const uint8_t* bgra, int passoBgra, int largura, int altura, uint8_t* y,
                            int passoY, uint8_t* u, int passoU, uint8_t* v, int passoV) {
  if (largura <= 0 || altura <= 0) return;
  for (int r = 0; r + 1 < altura; r += 2) {
    const uint8_t* l0 = bgra + int64_t{r} * passoBgra;
    const uint8_t* l1 = l0 + passoBgra;
    uint8_t* y0 = y + int64_t{r} * passoY;
    uint8_t* y1 = y0 + passoY;
    uint8_t* ul = u + int64_t{r / 2} * passoU;
    uint8_t* vl = v + int64_t{r / 2} * passoV;
    int feitas = 0;
#if defined(__SSE2__)
    feitas = xnConverterColunas8(l0, l1, y0, y1, ul, vl, largura);
#endif
    xConverterColunas(l0, l1, y0, y1, ul, vl, feitas, largura);
  }
}

void xReduzirEConverterBgraParaI420(const uint8_t* bgra, int passoBgra, int largura, int altura,
                                    uint8_t* y, int passoY, uint8_t* u, int passoU, uint8_t* v,
                                    int passoV) {
  if (largura <= 0 || altura <= 0) return;
  // The columns the SIMD pass leaves (all of them elsewhere), reduced into
  // two rows of their own and converted a block at a time.
  std::vector<uint8_t> resto;
  for (int r = 0; r + 1 < altura; r += 2) {
    const uint8_t* s[4];
    for (int k = 0; k < 4; ++k) s[k] = bgra + (int64_t{r} * 2 + k) * passoBgra;
    uint8_t* y0 = y + int64_t{r} * passoY;
    uint8_t* y1 = y0 + passoY;
    uint8_t* ul = u + int64_t{r / 2} * passoU;
    uint8_t* vl = v + int64_t{r / 2} * passoV;
    int feitas = 0;
#if defined(__SSE2__)
    feitas = xnReduzirEConverterColunas8(s, y0, y1, ul, vl, largura);
#endif
    const int faltam = largura - feitas;
    if (faltam <= 0) continue;
    resto.resize(static_cast<std::size_t>(faltam) * 8);
    xReduzirBgra(s[0] + int64_t{feitas} * 8, passoBgra, 2, resto.data(), faltam, 1);
    xReduzirBgra(s[2] + int64_t{feitas} * 8, passoBgra, 2, resto.data() + faltam * 4, faltam, 1);
    xConverterColunas(resto.data(), resto.data() + faltam * 4, y0 + feitas, y1 + feitas,
                      ul + feitas / 2, vl + feitas / 2, 0, faltam);
  }
}

void xConverterI420ParaRgb(const uint8_t* y, int passoY, const uint8_t* u, int passoU,
                           const uint8_t* v, int passoV, int largura, int altura, uint8_t* rgb) {
  if (largura <= 0 || altura <= 0) return;
  const auto limitar = [](int n) { return static_cast<uint8_t>(std::clamp(n, 0, 255)); };
  for (int r = 0; r < altura; ++r) {
    const uint8_t* ly = y + int64_t{r} * passoY;
    const uint8_t* lu = u + int64_t{r / 2} * passoU;
    const uint8_t* lv = v + int64_t{r / 2} * passoV;
    uint8_t* saida = rgb + int64_t{r} * largura * 3;
    for (int c = 0; c < largura; ++c) {
      const int k = 298 * (ly[c] - 16);
      const int d = lu[c / 2] - 128;
      const int e = lv[c / 2] - 128;
      saida[c * 3] = limitar((k + 409 * e + 128) >> 8);
      saida[c * 3 + 1] = limitar((k - 100 * d - 208 * e + 128) >> 8);
      saida[c * 3 + 2] = limitar((k + 516 * d + 128) >> 8);
    }
  }
}

void xDesenharCursor(uint8_t* bgra, int passo, int largura, int altura, const uint32_t* argb,
                     int larguraCursor, int alturaCursor, int x, int y) {
  if (largura <= 0 || altura <= 0 || larguraCursor <= 0 || alturaCursor <= 0) return;
  const int64_t x0 = std::max<int64_t>(0, x),
                x1 = std::min<int64_t>(largura, int64_t{x} + larguraCursor);
  const int64_t y0 = std::max<int64_t>(0, y),
                y1 = std::min<int64_t>(altura, int64_t{y} + alturaCursor);
  for (int64_t py = y0; py < y1; ++py) {
    const uint32_t* fonte = argb + (py - y) * larguraCursor;
    uint8_t* alvo = bgra + py * passo;
    for (int64_t px = x0; px < x1; ++px) {
      const uint32_t s = fonte[px - x];
      const unsigned alfa = s >> 24;
      if (alfa == 0) continue;
      uint8_t* p = alvo + px * 4;
      const unsigned resto = 255 - alfa;
      // Premultiplied: the colour already carries its alpha.
      for (int c = 0; c < 3; ++c) {
        const unsigned cor = (s >> (8 * c)) & 0xFF;
        p[c] = static_cast<uint8_t>(std::min(255u, cor + (p[c] * resto + 127) / 255));
      }
    }
  }
}

}  // namespace vantor
