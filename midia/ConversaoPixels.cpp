#include "midia/ConversaoPixels.h"

#include <algorithm>
#include <cstring>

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

void xConverterBgraParaI420(const uint8_t* bgra, int passoBgra, int largura, int altura, uint8_t* y,
                            int passoY, uint8_t* u, int passoU, uint8_t* v, int passoV) {
  if (largura <= 0 || altura <= 0) return;
  const auto luma = [](const uint8_t* p) {
    return static_cast<uint8_t>(((66 * p[2] + 129 * p[1] + 25 * p[0] + 128) >> 8) + 16);
  };
  for (int r = 0; r + 1 < altura; r += 2) {
    const uint8_t* l0 = bgra + int64_t{r} * passoBgra;
    const uint8_t* l1 = l0 + passoBgra;
    uint8_t* y0 = y + int64_t{r} * passoY;
    uint8_t* y1 = y0 + passoY;
    uint8_t* ul = u + int64_t{r / 2} * passoU;
    uint8_t* vl = v + int64_t{r / 2} * passoV;
    for (int c = 0; c + 1 < largura; c += 2) {
      const uint8_t* a = l0 + c * 4;
      const uint8_t* b = a + 4;
      const uint8_t* d = l1 + c * 4;
      const uint8_t* e = d + 4;
      y0[c] = luma(a);
      y0[c + 1] = luma(b);
      y1[c] = luma(d);
      y1[c + 1] = luma(e);
      const int bm = (a[0] + b[0] + d[0] + e[0]) >> 2;
      const int gm = (a[1] + b[1] + d[1] + e[1]) >> 2;
      const int rm = (a[2] + b[2] + d[2] + e[2]) >> 2;
      // >> on a negative int is an arithmetic shift in C++20.
      ul[c / 2] = static_cast<uint8_t>(((-38 * rm - 74 * gm + 112 * bm + 128) >> 8) + 128);
      vl[c / 2] = static_cast<uint8_t>(((112 * rm - 94 * gm - 18 * bm + 128) >> 8) + 128);
    }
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
