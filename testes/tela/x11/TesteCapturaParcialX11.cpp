// The screen read and converted only where it changed, on a display of the
// test's own: what the capture tells changed, and the transmitter's path
// (capture, conversion of what changed into the encoder's kept picture, the
// encoder given those macroblocks) decoded and compared with the screen.

// gtest before Xlib: Xlib defines macros (None, Bool) that clash with it.
#include <gtest/gtest.h>

#include "JanelaTeste.h"
#include "XvfbProprio.h"
#include "midia/ConversaoPixels.h"
#include "midia/Vp8.h"
#include "tela/ComandoEntrada.h"
#include "tela/ConversaoCaptura.h"
#include "tela/JanelaDesenho.h"
#include "tela/x11/SuperficieDesenhoX11.h"
#include "tela/x11/TelaLocalX11.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <vpx/vpx_image.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vantor {
namespace {

// The area of rectangles that do not overlap.
long xnAreaRetangulos(const std::vector<RetanguloPixels>& r) {
  long soma = 0;
  for (const RetanguloPixels& q : r) soma += long{q.largura} * q.altura;
  return soma;
}

bool xlRetangulosCobrem(const std::vector<RetanguloPixels>& r, int x, int y) {
  for (const RetanguloPixels& q : r) {
    if (x >= q.x && x < q.x + q.largura && y >= q.y && y < q.y + q.altura) return true;
  }
  return false;
}

void xMoverPonteiro(Display* d, int x, int y) {
  XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
  XSync(d, False);
}

// A small change is read and converted alone: a 10 × 10 square inside one
// 16 × 16 tile is told as that tile, and converted as its 256 pixels; a
// pointer move as its old and new places; a key frame's whole reading as
// the whole picture.
TEST(CapturaParcialX11, MudancaPequenaLidaEConvertidaSozinha) {
  XvfbProprio servidor(640, 480);
  ASSERT_FALSE(servidor.xaNome().empty()) << "Xvfb não iniciou";
  JanelaTeste fundo(servidor.xaNome(), 0, 0, 320, 240);
  fundo.xPintar([](int x, int y) { return static_cast<uint32_t>((x << 16) | (y << 8) | 0x40); });
  Display* d = fundo.xoDisplay();
  xMoverPonteiro(d, 600, 400);  // away from the region

  auto captura = xoCriarTelaLocalX11(servidor.xaNome())->xoNovaCaptura();
  std::string erro;
  ASSERT_TRUE(captura->xlIniciar({0, 0, 320, 240, 1}, erro)) << erro;
  std::vector<RetanguloPixels> r;
  ASSERT_TRUE(captura->xlCapturar());
  EXPECT_FALSE(captura->xlRetangulosMudados(r));  // the first picture: whole

  CodificadorVp8 codificador;
  ASSERT_TRUE(codificador.xlIniciar({320, 240, 1000, 1, 10}, erro)) << erro;
  vpx_image& img = *codificador.xoImagem();
  const PlanosI420 planos{img.planes[VPX_PLANE_Y], img.stride[VPX_PLANE_Y],
                          img.planes[VPX_PLANE_U], img.stride[VPX_PLANE_U],
                          img.planes[VPX_PLANE_V], img.stride[VPX_PLANE_V]};
  ConversaoCaptura conversao;
  conversao.xConverter(*captura, 1, planos, 320, 240, false);
  EXPECT_EQ(conversao.xnConvertidos(), 320 * 240);

  // Nothing changed: nothing told.
  ASSERT_TRUE(captura->xlCapturar());
  ASSERT_TRUE(captura->xlRetangulosMudados(r));
  EXPECT_TRUE(r.empty());

  JanelaTeste quadrado(servidor.xaNome(), 100, 100, 10, 10);
  quadrado.xPintar([](int, int) { return 0xFF00FFu; });
  ASSERT_TRUE(captura->xlCapturar());
  ASSERT_TRUE(captura->xlRetangulosMudados(r));
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].x, 96);
  EXPECT_EQ(r[0].y, 96);
  EXPECT_EQ(xnAreaRetangulos(r), 16 * 16);
  conversao.xConverter(*captura, 1, planos, 320, 240, true);
  EXPECT_EQ(conversao.xnConvertidos(), 16 * 16);
  ASSERT_TRUE(conversao.xlParcial());
  int marcados = 0;
  for (uint8_t m : conversao.xoMudados()) marcados += m;
  EXPECT_EQ(marcados, 1);
  EXPECT_EQ(conversao.xoMudados()[6 * 20 + 6], 1);

  // The pointer comes in at (200, 50), then moves to (40, 180): told where
  // it is, then where it was and where it is, each a few tiles.
  xMoverPonteiro(d, 200, 50);
  ASSERT_TRUE(captura->xlCapturar());
  ASSERT_TRUE(captura->xlRetangulosMudados(r));
  EXPECT_TRUE(xlRetangulosCobrem(r, 200, 50));
  EXPECT_LE(xnAreaRetangulos(r), 64 * 64);
  xMoverPonteiro(d, 40, 180);
  ASSERT_TRUE(captura->xlCapturar());
  ASSERT_TRUE(captura->xlRetangulosMudados(r));
  EXPECT_TRUE(xlRetangulosCobrem(r, 200, 50));
  EXPECT_TRUE(xlRetangulosCobrem(r, 40, 180));
  EXPECT_FALSE(xlRetangulosCobrem(r, 100, 100));
  EXPECT_LE(xnAreaRetangulos(r), 2 * 64 * 64);

  // Before a key frame: read and told whole.
  captura->xLerInteiraNaProxima();
  ASSERT_TRUE(captura->xlCapturar());
  EXPECT_FALSE(captura->xlRetangulosMudados(r));
  ASSERT_TRUE(captura->xlCapturar());
  EXPECT_TRUE(captura->xlRetangulosMudados(r));

  // A change over most of the region: read and told whole.
  fundo.xPintar([](int, int) { return 0x102030u; });
  ASSERT_TRUE(captura->xlCapturar());
  EXPECT_FALSE(captura->xlRetangulosMudados(r));
}

ComandoEntrada xoComandoDesenho(const std::string& json) {
  ComandoEntrada c;
  EXPECT_TRUE(xlInterpretarEntrada(json, c)) << json;
  return c;
}

// The screen as a capture started afresh reads it whole, converted whole
// to I420 (halved when `divisor` is 2): what the encoder's picture must be.
struct TelaI420 {
  TelaI420(const CapturaTela& verdade, int divisor, int l, int a)
      : largura(l),
        altura(a),
        y(static_cast<std::size_t>(l) * a),
        u(static_cast<std::size_t>(l / 2) * (a / 2)),
        v(u.size()) {
    ConversaoCaptura inteira;
    inteira.xConverter(verdade, divisor, {y.data(), l, u.data(), l / 2, v.data(), l / 2}, l, a,
                       false);
  }

  // How many bytes of `planos` differ.
  int xnDiferencas(const PlanosI420& planos) const {
    int n = 0;
    for (int r = 0; r < altura; ++r)
      for (int c = 0; c < largura; ++c) {
        n += planos.y[static_cast<std::size_t>(r) * planos.passoY + c] !=
             y[static_cast<std::size_t>(r) * largura + c];
        if (r % 2 == 0 && c % 2 == 0) {
          const std::size_t k = static_cast<std::size_t>(r / 2) * (largura / 2) + c / 2;
          n += planos.u[static_cast<std::size_t>(r / 2) * planos.passoU + c / 2] != u[k];
          n += planos.v[static_cast<std::size_t>(r / 2) * planos.passoV + c / 2] != v[k];
        }
      }
    return n;
  }

  // The decoded picture against this one shown (the loss of the colour
  // format itself left out): its PSNR in dB.
  double xnPsnr(const ImagemRgb& visto) const {
    std::vector<uint8_t> rgb(static_cast<std::size_t>(largura) * altura * 3);
    xConverterI420ParaRgb(y.data(), largura, u.data(), largura / 2, v.data(), largura / 2, largura,
                          altura, rgb.data());
    double soma = 0;
    for (std::size_t i = 0; i < rgb.size(); ++i) {
      const double e = double(rgb[i]) - visto.pixels[i];
      soma += e * e;
    }
    const double mse = soma / double(rgb.size());
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
  }

  int largura, altura;
  std::vector<uint8_t> y, u, v;
};

// Frame after frame the screen changes a little (windows painted, the
// attendant's drawing, the pointer moving over the default and a window's
// own shape) and the transmitter's path reads, converts and encodes only
// that: what the attendant decodes is the screen every time, through a
// monitor switch, a key frame midway, all monitors halved and the cost's
// halving in the conversion.
TEST(CapturaParcialX11, DecodificadoIgualATelaDepoisDeMudancasParciais) {
  XvfbProprio servidor(640, 480);
  ASSERT_FALSE(servidor.xaNome().empty()) << "Xvfb não iniciou";
  JanelaTeste fundo(servidor.xaNome(), 0, 0, 640, 480);
  fundo.xPintar([](int x, int y) {
    return static_cast<uint32_t>(((x * 255 / 640) << 16) | ((y * 255 / 480) << 8) |
                                 ((x / 40 + y / 40) % 2 ? 0xC0 : 0x30));
  });
  std::vector<std::unique_ptr<JanelaTeste>> janelas;
  for (int i = 0; i < 4; ++i) {
    janelas.push_back(std::make_unique<JanelaTeste>(servidor.xaNome(), 30 + i * 150,
                                                    40 + (i % 2) * 250, 48, 30));
  }
  janelas[1]->xCursorVermelho();
  Display* d = fundo.xoDisplay();
  JanelaDesenho desenho(xoCriarSuperficieDesenhoX11(servidor.xaNome()));
  auto tela = xoCriarTelaLocalX11(servidor.xaNome());
  auto captura = tela->xoNovaCaptura();

  // Two monitors of 320 × 240 and all of them halved: one picture size.
  const RegiaoCaptura areas[] = {{0, 0, 320, 240, 1}, {320, 240, 320, 240, 1}, {0, 0, 640, 480, 2}};
  CodificadorVp8 codificador;
  std::string erro;
  ASSERT_TRUE(codificador.xlIniciar({320, 240, 1500, 1, 10}, erro)) << erro;
  DecodificadorVp8 decodificador;
  ASSERT_TRUE(decodificador.xlIniciar(erro));
  ConversaoCaptura conversao;
  ImagemRgb visto;
  uint32_t semente = 7;
  const auto sortear = [&semente](int n) {
    semente = semente * 1664525u + 1013904223u;
    return static_cast<int>((semente >> 8) % static_cast<uint32_t>(n));
  };
  int area = -1, divisor = 1;
  bool valida = false;
  long convertidos = 0, inteiros = 0;
  for (int i = 0; i < 80; ++i) {
    SCOPED_TRACE(i);
    // The monitor switch (20), to all monitors (40) and the cost's halving
    // (60) each come with a key frame; one more is asked at 30.
    const int novaArea = i < 20 ? 0 : i < 40 ? 1 : 2;
    bool chave = i == 0 || i == 30;
    if (novaArea != area) {
      area = novaArea;
      ASSERT_TRUE(captura->xlIniciar(areas[area], erro)) << erro;
      valida = false;
      chave = true;
    }
    if (i == 60) {
      divisor = 2;
      ASSERT_TRUE(codificador.xlAjustar(160, 120, erro)) << erro;
      valida = false;
      chave = true;
    }
    switch (i % 4) {
      case 0: {
        const uint32_t cor = static_cast<uint32_t>(sortear(0x1000000));
        janelas[static_cast<std::size_t>(sortear(4))]->xPintar(
            [cor](int x, int y) {
              // A framed box with a line of "text" across.
              if (x < 2 || y < 2 || x >= 46 || y >= 28) return 0x000000u;
              return y >= 12 && y < 16 && x % 6 < 4 ? ~cor & 0xFFFFFF : cor;
            });
        break;
      }
      case 1:
        xMoverPonteiro(d, sortear(640), sortear(480));
        break;
      case 2: {
        const std::string p = std::to_string(sortear(9000)) + "," + std::to_string(sortear(9000)) +
                              "," + std::to_string(sortear(9000)) + "," +
                              std::to_string(sortear(9000));
        ASSERT_TRUE(desenho.xlAplicar(xoComandoDesenho(R"({"t":"d","a":"r","i":1,"c":)" +
                                                std::to_string(sortear(4)) + R"(,"p":[)" + p +
                                                "]}"),
                                      areas[area]));
        break;
      }
      default:
        // Onto the window with the red pointer, inside the current area.
        xMoverPonteiro(d, 30 + 150 + 5 + sortear(30), 40 + 250 + 5 + sortear(20));
        break;
    }
    if (chave) captura->xLerInteiraNaProxima();
    ASSERT_TRUE(captura->xlCapturar());
    const int l = static_cast<int>(codificador.xoImagem()->d_w);
    const int a = static_cast<int>(codificador.xoImagem()->d_h);
    vpx_image& img = *codificador.xoImagem();
    const PlanosI420 planos{img.planes[VPX_PLANE_Y], img.stride[VPX_PLANE_Y],
                            img.planes[VPX_PLANE_U], img.stride[VPX_PLANE_U],
                            img.planes[VPX_PLANE_V], img.stride[VPX_PLANE_V]};
    // Every macroblock whose bytes the conversion changed is marked.
    std::vector<uint8_t> antes(static_cast<std::size_t>(img.stride[VPX_PLANE_Y]) * a);
    std::copy(planos.y, planos.y + antes.size(), antes.begin());
    conversao.xConverter(*captura, divisor, planos, l, a, valida && !chave);
    if (conversao.xlParcial()) {
      int fora = 0;
      for (int r = 0; r < a; ++r)
        for (int c = 0; c < l; ++c) {
          const std::size_t k = static_cast<std::size_t>(r) * planos.passoY + c;
          fora += antes[k] != planos.y[k] &&
                  !conversao.xoMudados()[static_cast<std::size_t>(r / 16) * ((l + 15) / 16) + c / 16];
        }
      EXPECT_EQ(fora, 0);
    }
    valida = true;
    convertidos += conversao.xnConvertidos();
    inteiros += long{l} * a;
    int quadros = 0;
    const auto aoQuadro = [&](const uint8_t* b, unsigned t, bool k, int64_t) {
      ++quadros;
      EXPECT_TRUE(decodificador.xlDecodificar(b, t, k, visto));
    };
    ASSERT_TRUE(conversao.xlParcial()
                    ? codificador.xlCodificarMudados(i * 66, 66, false, conversao.xoMudados(),
                                                     aoQuadro, erro)
                    : codificador.xlCodificar(i * 66, 66, chave, aoQuadro, erro))
        << erro;
    ASSERT_EQ(quadros, 1);
    ASSERT_EQ(visto.largura, l);

    auto verdade = tela->xoNovaCaptura();
    ASSERT_TRUE(verdade->xlIniciar(areas[area], erro)) << erro;
    ASSERT_TRUE(verdade->xlCapturar());
    // The encoder's picture is the screen's, converted whole afresh, to the
    // byte; what the attendant decodes of it is near.
    const TelaI420 esperada(*verdade, divisor, l, a);
    EXPECT_EQ(esperada.xnDiferencas(planos), 0);
    EXPECT_GT(esperada.xnPsnr(visto), 30.0);
  }
  // Most of it was not converted at all.
  EXPECT_LT(convertidos, inteiros / 2);
}

}  // namespace
}  // namespace vantor
