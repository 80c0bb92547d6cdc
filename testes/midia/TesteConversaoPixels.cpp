#include "midia/ConversaoPixels.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace vantor {
namespace {

struct Bgr {
  uint8_t b, g, r;
};

// A picture of one colour per pixel, 4 bytes each (the fourth carries garbage
// on purpose: every function must ignore it).
std::vector<uint8_t> xoQuadro(const std::vector<Bgr>& cores) {
  std::vector<uint8_t> p;
  for (const Bgr& c : cores) p.insert(p.end(), {c.b, c.g, c.r, 0x5A});
  return p;
}

// The I420 values straight from the BT.601 limited-range integer formula.
int xnY(int r, int g, int b) { return ((66 * r + 129 * g + 25 * b + 128) >> 8) + 16; }
int xnU(int r, int g, int b) { return ((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128; }
int xnV(int r, int g, int b) { return ((112 * r - 94 * g - 18 * b + 128) >> 8) + 128; }

TEST(ConversaoPixels, BgraParaI420CoresConhecidas) {
  struct Caso {
    Bgr cor;
    int y, u, v;
  };
  const Caso casos[] = {
      {{255, 255, 255}, 235, 128, 128},
      {{0, 0, 0}, 16, 128, 128},
      {{0, 0, 255}, 82, 90, 240},
      {{255, 0, 0}, 41, 240, 110},
  };
  for (const Caso& k : casos) {
    const auto bgra = xoQuadro({k.cor, k.cor, k.cor, k.cor});
    uint8_t y[4], u, v;
    xConverterBgraParaI420(bgra.data(), 8, 2, 2, y, 2, &u, 1, &v, 1);
    for (uint8_t l : y) EXPECT_EQ(l, k.y);
    EXPECT_EQ(u, k.u);
    EXPECT_EQ(v, k.v);
  }
}

TEST(ConversaoPixels, BgraParaI420BlocosComStrides) {
  // 4 × 2 picture, two 2 × 2 blocks of mixed colours, with padded strides on
  // every plane; the chroma is the formula on the mean rounded down.
  const std::vector<Bgr> cores = {{10, 200, 30}, {250, 0, 7},  {1, 2, 3},      {90, 91, 92},
                                  {0, 255, 128}, {33, 66, 99}, {200, 100, 50}, {5, 6, 255}};
  const int passoBgra = 4 * 4 + 12;
  std::vector<uint8_t> bgra(passoBgra * 2, 0xEE);
  for (int i = 0; i < 8; ++i) {
    uint8_t* p = bgra.data() + (i / 4) * passoBgra + (i % 4) * 4;
    p[0] = cores[i].b, p[1] = cores[i].g, p[2] = cores[i].r, p[3] = 0xFF;
  }
  std::vector<uint8_t> y(2 * 7, 0xCC), u(3, 0xCC), v(3, 0xCC);
  xConverterBgraParaI420(bgra.data(), passoBgra, 4, 2, y.data(), 7, u.data(), 3, v.data(), 3);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(y[(i / 4) * 7 + i % 4], xnY(cores[i].r, cores[i].g, cores[i].b)) << i;
  }
  EXPECT_EQ(y[4], 0xCC);  // stride padding untouched
  for (int bloco = 0; bloco < 2; ++bloco) {
    const int idx[4] = {bloco * 2, bloco * 2 + 1, 4 + bloco * 2, 4 + bloco * 2 + 1};
    int sr = 0, sg = 0, sb = 0;
    for (int i : idx) sr += cores[i].r, sg += cores[i].g, sb += cores[i].b;
    EXPECT_EQ(u[bloco], xnU(sr >> 2, sg >> 2, sb >> 2)) << bloco;
    EXPECT_EQ(v[bloco], xnV(sr >> 2, sg >> 2, sb >> 2)) << bloco;
  }
  EXPECT_EQ(u[2], 0xCC);
}

TEST(ConversaoPixels, BgraParaI420LargurasQuaisquerDaFormula) {
  // Noise pictures of every even width up to 40 and one screen row's width
  // (the converter works several columns at a time, then the rest one block
  // at a time): every sample is the formula's, padding untouched.
  uint32_t semente = 12345;
  const auto sortear = [&semente] {
    semente = semente * 1664525u + 1013904223u;
    return static_cast<uint8_t>(semente >> 24);
  };
  std::vector<int> larguras;
  for (int l = 2; l <= 40; l += 2) larguras.push_back(l);
  larguras.push_back(1920);
  for (const int largura : larguras) {
    const int altura = 4, passoBgra = largura * 4 + 8, passoY = largura + 3,
              passoC = largura / 2 + 5;
    std::vector<uint8_t> bgra(static_cast<std::size_t>(passoBgra) * altura);
    for (uint8_t& b : bgra) b = sortear();
    std::vector<uint8_t> y(static_cast<std::size_t>(passoY) * altura, 0xCC),
        u(static_cast<std::size_t>(passoC) * altura / 2, 0xCC), v(u.size(), 0xCC);
    xConverterBgraParaI420(bgra.data(), passoBgra, largura, altura, y.data(), passoY, u.data(),
                           passoC, v.data(), passoC);
    const auto pixel = [&](int r, int c) { return bgra.data() + r * passoBgra + c * 4; };
    for (int r = 0; r < altura; ++r) {
      for (int c = 0; c < largura; ++c) {
        const uint8_t* p = pixel(r, c);
        ASSERT_EQ(y[r * passoY + c], xnY(p[2], p[1], p[0])) << largura << " " << r << "," << c;
      }
      ASSERT_EQ(y[r * passoY + largura], 0xCC) << largura;
    }
    for (int r = 0; r < altura / 2; ++r) {
      for (int c = 0; c < largura / 2; ++c) {
        int s[3] = {0, 0, 0};
        for (const int dr : {0, 1})
          for (const int dc : {0, 1})
            for (int k = 0; k < 3; ++k) s[k] += pixel(2 * r + dr, 2 * c + dc)[k];
        const int bm = s[0] >> 2, gm = s[1] >> 2, rm = s[2] >> 2;
        ASSERT_EQ(u[r * passoC + c], xnU(rm, gm, bm)) << largura << " " << r << "," << c;
        ASSERT_EQ(v[r * passoC + c], xnV(rm, gm, bm)) << largura << " " << r << "," << c;
      }
      ASSERT_EQ(u[r * passoC + largura / 2], 0xCC) << largura;
      ASSERT_EQ(v[r * passoC + largura / 2], 0xCC) << largura;
    }
  }
}

TEST(ConversaoPixels, I420ParaRgbDaFormulaInversa) {
  struct Caso {
    uint8_t y, u, v;
    std::array<uint8_t, 3> rgb;
  };
  const Caso casos[] = {
      {16, 128, 128, {0, 0, 0}},     {235, 128, 128, {255, 255, 255}},
      {82, 90, 240, {255, 1, 0}},    {0, 0, 255, {184, 0, 0}},  // green and blue clamped below
      {255, 255, 0, {74, 255, 255}},                            // green and blue clamped above
  };
  for (const Caso& k : casos) {
    const uint8_t y[4] = {k.y, k.y, k.y, k.y};
    std::array<uint8_t, 12> rgb{};
    xConverterI420ParaRgb(y, 2, &k.u, 1, &k.v, 1, 2, 2, rgb.data());
    for (int p = 0; p < 4; ++p) {
      EXPECT_EQ(rgb[p * 3], k.rgb[0]) << int(k.y);
      EXPECT_EQ(rgb[p * 3 + 1], k.rgb[1]) << int(k.y);
      EXPECT_EQ(rgb[p * 3 + 2], k.rgb[2]) << int(k.y);
    }
  }
}

TEST(ConversaoPixels, RedimensionarVizinhoMaisProximo) {
  std::vector<Bgr> cores;
  for (int i = 0; i < 16; ++i) cores.push_back({static_cast<uint8_t>(i), 0, 0});
  const auto origem = xoQuadro(cores);
  std::vector<uint8_t> destino(2 * 2 * 4, 0);
  xRedimensionarBgra(origem.data(), 4, 4, destino.data(), 2, 2);
  // Source pixels (0,0), (2,0), (0,2), (2,2).
  EXPECT_EQ(destino[0], 0);
  EXPECT_EQ(destino[4], 2);
  EXPECT_EQ(destino[8], 8);
  EXPECT_EQ(destino[12], 10);

  std::vector<uint8_t> ampliado(3 * 1 * 4, 0);
  xRedimensionarBgra(origem.data(), 4, 4, ampliado.data(), 3, 1);
  EXPECT_EQ(ampliado[0], 0);
  EXPECT_EQ(ampliado[4], 1);  // 1 × 4 / 3
  EXPECT_EQ(ampliado[8], 2);  // 2 × 4 / 3

  std::vector<uint8_t> intacto(4, 0x77);
  xRedimensionarBgra(origem.data(), 4, 4, intacto.data(), 0, 1);
  EXPECT_EQ(intacto, std::vector<uint8_t>(4, 0x77));
}

TEST(ConversaoPixels, ReducaoPelaMediaDosBlocos) {
  // 4 × 2 source with a row stride larger than the row, halved to 2 × 1.
  const int passo = 4 * 4 + 8;
  std::vector<uint8_t> origem(passo * 2, 0);
  const Bgr cores[8] = {{0, 0, 0},       {255, 255, 255}, {10, 20, 30}, {11, 21, 31},
                        {255, 255, 255}, {0, 0, 0},       {12, 22, 32}, {12, 22, 33}};
  for (int i = 0; i < 8; ++i) {
    uint8_t* p = origem.data() + (i / 4) * passo + (i % 4) * 4;
    p[0] = cores[i].b, p[1] = cores[i].g, p[2] = cores[i].r;
  }
  std::vector<uint8_t> destino(2 * 4, 0xEE);
  xReduzirBgra(origem.data(), passo, 2, destino.data(), 2, 1);
  // Checkerboard of black and white: 510 / 4 = 127.5 → 128.
  EXPECT_EQ(destino[0], 128);
  EXPECT_EQ(destino[1], 128);
  EXPECT_EQ(destino[2], 128);
  // (10 + 11 + 12 + 12) / 4 = 11.25 → 11; (30 + 31 + 32 + 33) / 4 = 31.5 → 32.
  EXPECT_EQ(destino[4], 11);
  EXPECT_EQ(destino[5], 21);
  EXPECT_EQ(destino[6], 32);
}

// The halving fused with the conversion: every sample as the plain
// reduction followed by the conversion, on noise pictures of every even
// width up to 40 and of a screen's (eight columns at a time, then the rest),
// with padded strides left untouched.
TEST(ConversaoPixels, ReduzirEConverterIgualAReduzirDepoisConverter) {
  uint32_t semente = 777;
  const auto sortear = [&semente] {
    semente = semente * 1664525u + 1013904223u;
    return static_cast<uint8_t>(semente >> 24);
  };
  std::vector<int> larguras;
  for (int l = 2; l <= 40; l += 2) larguras.push_back(l);
  larguras.push_back(960);
  for (const int largura : larguras) {
    const int altura = 6, passoBgra = largura * 8 + 12, passoY = largura + 5,
              passoC = largura / 2 + 3;
    std::vector<uint8_t> bgra(static_cast<std::size_t>(passoBgra) * altura * 2);
    for (uint8_t& b : bgra) b = sortear();

    std::vector<uint8_t> reduzida(static_cast<std::size_t>(largura) * altura * 4);
    xReduzirBgra(bgra.data(), passoBgra, 2, reduzida.data(), largura, altura);
    std::vector<uint8_t> y0(static_cast<std::size_t>(passoY) * altura, 0xCC),
        u0(static_cast<std::size_t>(passoC) * altura / 2, 0xCC), v0(u0.size(), 0xCC);
    xConverterBgraParaI420(reduzida.data(), largura * 4, largura, altura, y0.data(), passoY,
                           u0.data(), passoC, v0.data(), passoC);

    std::vector<uint8_t> y(y0.size(), 0xCC), u(u0.size(), 0xCC), v(v0.size(), 0xCC);
    xReduzirEConverterBgraParaI420(bgra.data(), passoBgra, largura, altura, y.data(), passoY,
                                   u.data(), passoC, v.data(), passoC);
    EXPECT_EQ(y, y0) << largura;
    EXPECT_EQ(u, u0) << largura;
    EXPECT_EQ(v, v0) << largura;
  }
}

TEST(ConversaoPixels, CursorMisturadoERecortado) {
  // 4 × 4 grey picture; a 2 × 2 cursor at (3, -1): only its bottom-left
  // pixel lands, at (3, 0).
  std::vector<uint8_t> quadro(4 * 4 * 4, 100);
  const uint32_t cursor[4] = {0xFF0000FFu, 0xFF00FF00u, 0x80400000u, 0x00000000u};
  xDesenharCursor(quadro.data(), 16, 4, 4, cursor, 2, 2, 3, -1);
  const uint8_t* p = quadro.data() + 3 * 4;
  // Premultiplied half-transparent dark red over grey: 0x40 + 100 × 127 / 255.
  EXPECT_EQ(p[2], 0x40 + 50);
  EXPECT_EQ(p[1], 50);
  EXPECT_EQ(p[0], 50);
  int alterados = 0;
  for (std::size_t i = 0; i < quadro.size(); ++i) alterados += quadro[i] != 100;
  EXPECT_EQ(alterados, 3);

  // Fully inside and opaque: the colour replaces the pixel.
  std::vector<uint8_t> outro(4 * 4 * 4, 100);
  xDesenharCursor(outro.data(), 16, 4, 4, cursor, 2, 2, 1, 1);
  const uint8_t* q = outro.data() + (1 * 4 + 1) * 4;
  EXPECT_EQ(q[0], 0xFF);
  EXPECT_EQ(q[1], 0);
  EXPECT_EQ(q[2], 0);
  // Far outside: nothing.
  std::vector<uint8_t> fora(4 * 4 * 4, 100);
  xDesenharCursor(fora.data(), 16, 4, 4, cursor, 2, 2, -5, 100);
  EXPECT_EQ(fora, std::vector<uint8_t>(4 * 4 * 4, 100));
}

}  // namespace
}  // namespace vantor
