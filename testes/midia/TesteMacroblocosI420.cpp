#include "midia/ConversaoPixels.h"
#include "midia/MacroblocosI420.h"
#include "midia/Vp8.h"

#include <gtest/gtest.h>
#include <vpx/vpx_image.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace vantor {
namespace {

// An I420 picture of its own, with padded rows.
struct Quadro {
  Quadro(int l, int a)
      : y(static_cast<std::size_t>(l + 4) * a, 50),
        u(static_cast<std::size_t>(l / 2 + 2) * (a / 2), 60),
        v(u.size(), 70),
        planos{y.data(), l + 4, u.data(), l / 2 + 2, v.data(), l / 2 + 2} {}
  std::vector<uint8_t> y, u, v;
  PlanosI420 planos;
};

// 40 × 24: three macroblocks a row (the last 8 wide), two rows (the last 8
// tall). Each change marks its macroblock, a chroma sample the macroblock
// over it; the destination ends equal to the source.
TEST(MacroblocosI420, MarcaECopiaSoOsMacroblocosMudados) {
  const int l = 40, a = 24;
  struct Caso {
    const char* nome;
    char plano;
    int x, y;
    std::vector<uint8_t> esperado;
  };
  const Caso casos[] = {
      {"luma no canto", 'y', 0, 0, {1, 0, 0, 0, 0, 0}},
      {"luma no último, menor", 'y', 39, 23, {0, 0, 0, 0, 0, 1}},
      {"luma na borda de dois", 'y', 16, 15, {0, 1, 0, 0, 0, 0}},
      {"U no último", 'u', 19, 11, {0, 0, 0, 0, 0, 1}},
      {"V no primeiro", 'v', 7, 3, {1, 0, 0, 0, 0, 0}},
      {"nada", '-', 0, 0, {0, 0, 0, 0, 0, 0}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Quadro origem(l, a), destino(l, a);
    if (c.plano == 'y') origem.y[static_cast<std::size_t>(c.y) * origem.planos.passoY + c.x] = 1;
    if (c.plano == 'u') origem.u[static_cast<std::size_t>(c.y) * origem.planos.passoU + c.x] = 1;
    if (c.plano == 'v') origem.v[static_cast<std::size_t>(c.y) * origem.planos.passoV + c.x] = 1;
    std::vector<uint8_t> mudados = {9};
    const int n = xnCopiarMacroblocosMudados(origem.planos, destino.planos, l, a, mudados);
    EXPECT_EQ(mudados, c.esperado);
    EXPECT_EQ(n, c.plano == '-' ? 0 : 1);
    EXPECT_EQ(destino.y, origem.y);
    EXPECT_EQ(destino.u, origem.u);
    EXPECT_EQ(destino.v, origem.v);
  }
}

// A screen-like BGRA picture: a gradient with a few flat areas.
std::vector<uint8_t> xoTela(int l, int a) {
  std::vector<uint8_t> p(static_cast<std::size_t>(l) * a * 4, 0);
  for (int y = 0; y < a; ++y)
    for (int x = 0; x < l; ++x) {
      uint8_t* q = &p[(static_cast<std::size_t>(y) * l + x) * 4];
      q[0] = static_cast<uint8_t>(x * 255 / l);
      q[1] = static_cast<uint8_t>(y * 255 / a);
      q[2] = static_cast<uint8_t>((x / 32 + y / 32) % 2 ? 200 : 40);
    }
  return p;
}

double xnPsnr(const std::vector<uint8_t>& bgra, const ImagemRgb& rgb) {
  double soma = 0;
  const std::size_t n = static_cast<std::size_t>(rgb.largura) * rgb.altura;
  for (std::size_t i = 0; i < n; ++i)
    for (int c = 0; c < 3; ++c) {
      const double d = double(bgra[i * 4 + 2 - c]) - rgb.pixels[i * 3 + c];
      soma += d * d;
    }
  const double mse = soma / (n * 3.0);
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// Rectangles of a BGRA picture converted in place, whole or halved: inside
// each (widened to the 2 × 2 chroma grid) the I420 picture is what a whole
// conversion gives, outside it stays as it was, the macroblocks touched are
// marked and the pixels written counted.
TEST(MacroblocosI420, ConverteSoOsRetangulosEMarcaSeusMacroblocos) {
  const int l = 40, a = 24;  // the I420 picture: 3 × 2 macroblocks
  struct Caso {
    const char* nome;
    int divisor;
    std::vector<RetanguloPixels> retangulos;
    RetanguloPixels escrito;  // in the I420 picture's pixels
    long pixels;
    std::vector<uint8_t> mudados;
  };
  const Caso casos[] = {
      {"um pixel ímpar", 1, {{17, 3, 1, 1}}, {16, 2, 2, 2}, 4, {0, 1, 0, 0, 0, 0}},
      {"sobre quatro macroblocos", 1, {{15, 15, 2, 2}}, {14, 14, 4, 4}, 16, {1, 1, 0, 1, 1, 0}},
      {"cortado à imagem", 1, {{38, 22, 10, 10}}, {38, 22, 2, 2}, 4, {0, 0, 0, 0, 0, 1}},
      {"metade: pixel ímpar", 2, {{35, 5, 1, 1}}, {16, 2, 2, 2}, 4, {0, 1, 0, 0, 0, 0}},
      {"metade: até a borda", 2, {{60, 40, 40, 20}}, {30, 20, 10, 4}, 40, {0, 0, 0, 0, 1, 1}},
      {"nenhum", 1, {{5, 5, 0, 3}}, {0, 0, 0, 0}, 0, {0, 0, 0, 0, 0, 0}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    const int lb = l * c.divisor, ab = a * c.divisor;
    std::vector<uint8_t> bgra = xoTela(lb, ab);
    Quadro inteiro(l, a), parcial(l, a);
    if (c.divisor == 2) {
      xReduzirEConverterBgraParaI420(bgra.data(), lb * 4, l, a, inteiro.planos.y,
                                     inteiro.planos.passoY, inteiro.planos.u, inteiro.planos.passoU,
                                     inteiro.planos.v, inteiro.planos.passoV);
    } else {
      xConverterBgraParaI420(bgra.data(), lb * 4, l, a, inteiro.planos.y, inteiro.planos.passoY,
                             inteiro.planos.u, inteiro.planos.passoU, inteiro.planos.v,
                             inteiro.planos.passoV);
    }
    std::vector<uint8_t> mudados;
    EXPECT_EQ(xnConverterRetangulos(bgra.data(), lb * 4, c.divisor, c.retangulos, parcial.planos,
                                    l, a, mudados),
              c.pixels);
    EXPECT_EQ(mudados, c.mudados);
    const RetanguloPixels& e = c.escrito;
    int erradas = 0;
    for (int y = 0; y < a; ++y)
      for (int x = 0; x < l; ++x) {
        const bool dentro = x >= e.x && x < e.x + e.largura && y >= e.y && y < e.y + e.altura;
        const std::size_t i = static_cast<std::size_t>(y) * parcial.planos.passoY + x;
        const std::size_t k = static_cast<std::size_t>(y / 2) * parcial.planos.passoU + x / 2;
        erradas += parcial.y[i] != (dentro ? inteiro.y[i] : 50);
        erradas += parcial.u[k] != (dentro ? inteiro.u[k] : 60);
        erradas += parcial.v[k] != (dentro ? inteiro.v[k] : 70);
      }
    EXPECT_EQ(erradas, 0);
  }
}

// Many small changes (rectangles of text-like stripes at varying places),
// each converted whole into a picture of its own, only its changed
// macroblocks copied into the encoder's picture and encoded: what the
// attendant decodes stays the screen, frame after frame, and a key frame
// asked for midway is whole (a decoder that starts at it shows the screen
// too).
TEST(MacroblocosI420, DecodificadoIgualATelaDepoisDeMudancasParciais) {
  const int l = 320, a = 240;
  CodificadorVp8 c;
  std::string erro;
  ASSERT_TRUE(c.xlIniciar({l, a, 1500, 1, 10}, erro)) << erro;
  vpx_image* img = c.xoImagem();
  const PlanosI420 imagem{img->planes[VPX_PLANE_Y], img->stride[VPX_PLANE_Y],
                          img->planes[VPX_PLANE_U], img->stride[VPX_PLANE_U],
                          img->planes[VPX_PLANE_V], img->stride[VPX_PLANE_V]};
  Quadro rascunho(l, a);
  DecodificadorVp8 d, tardio;
  ASSERT_TRUE(d.xlIniciar(erro));
  ASSERT_TRUE(tardio.xlIniciar(erro));
  ImagemRgb visto, vistoTardio;
  std::vector<uint8_t> tela = xoTela(l, a);
  uint32_t semente = 99;
  const auto sortear = [&semente](int n) {
    semente = semente * 1664525u + 1013904223u;
    return static_cast<int>((semente >> 8) % static_cast<uint32_t>(n));
  };
  for (int i = 0; i < 80; ++i) {
    SCOPED_TRACE(i);
    if (i > 0) {
      // A word typed somewhere: a rectangle of stripes.
      const int x0 = sortear(l - 24), y0 = sortear(a - 12), cor = sortear(256);
      for (int y = y0; y < y0 + 12; ++y)
        for (int x = x0; x < x0 + 24; ++x) {
          uint8_t* q = &tela[(static_cast<std::size_t>(y) * l + x) * 4];
          q[0] = q[1] = q[2] = static_cast<uint8_t>((x + y) % 3 ? cor : 255 - cor);
        }
    }
    xConverterBgraParaI420(tela.data(), l * 4, l, a, rascunho.planos.y, rascunho.planos.passoY,
                           rascunho.planos.u, rascunho.planos.passoU, rascunho.planos.v,
                           rascunho.planos.passoV);
    std::vector<uint8_t> mudados;
    const int n = xnCopiarMacroblocosMudados(rascunho.planos, imagem, l, a, mudados);
    if (i > 0) {
      EXPECT_LE(n, 6);  // 24 × 12 spans at most 3 × 2 macroblocks
    }
    const bool chave = i == 0 || i == 50;
    int quadros = 0;
    ASSERT_TRUE(c.xlCodificarMudados(
        i * 66, 66, chave, mudados,
        [&](const uint8_t* b, unsigned t, bool k, int64_t) {
          ++quadros;
          EXPECT_EQ(k, chave);
          EXPECT_TRUE(d.xlDecodificar(b, t, k, visto));
          if (i >= 50) {
            EXPECT_TRUE(tardio.xlDecodificar(b, t, k, vistoTardio));
          }
        },
        erro))
        << erro;
    ASSERT_EQ(quadros, 1);
    ASSERT_EQ(visto.largura, l);
    EXPECT_GT(xnPsnr(tela, visto), 30.0);
    if (i >= 50) {
      EXPECT_GT(xnPsnr(tela, vistoTardio), 30.0);
    }
  }
  // The map must fit the picture.
  EXPECT_FALSE(c.xlCodificarMudados(
      99 * 66, 66, false, std::vector<uint8_t>(3, 1),
      [](const uint8_t*, unsigned, bool, int64_t) {}, erro));
}

}  // namespace
}  // namespace vantor
