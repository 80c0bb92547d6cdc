// gtest before Xlib: Xlib defines macros (None, Bool) that clash with it.
#include <gtest/gtest.h>

#include "JanelaTeste.h"
#include "XvfbProprio.h"
#include "midia/ConversaoPixels.h"
#include "tela/x11/TelaLocalX11.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vantor {
namespace {

// Every pixel of the pattern is told apart from its neighbours.
uint32_t xnPadrao(int x, int y) {
  return (static_cast<uint32_t>(x * 4) << 16) | (static_cast<uint32_t>(y * 6) << 8) |
         static_cast<uint32_t>((x * 7 + y * 13) & 0xFF);
}

class CapturaX11 : public ::testing::Test {
 protected:
  // Wider than 3840 so that two side-by-side monitors are halved.
  XvfbProprio servidor{4000, 600};
  void SetUp() override { ASSERT_FALSE(servidor.xaNome().empty()) << "Xvfb não iniciou"; }
};

// The pixel (x, y) of a capture as 0xRRGGBB.
uint32_t xnPixel(const CapturaTela& c, int x, int y) {
  const uint8_t* p = c.xoPixels() + (static_cast<std::size_t>(y) * c.xnLargura() + x) * 4;
  return (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
}

TEST_F(CapturaX11, JanelaPintadaCapturadaPixelAPixelEReduzidaPelaMedia) {
  JanelaTeste janela(servidor.xaNome(), 100, 60, 64, 40);
  janela.xPintar(xnPadrao);
  XWarpPointer(janela.xoDisplay(), None, DefaultRootWindow(janela.xoDisplay()), 0, 0, 0, 0, 3000,
               500);
  XSync(janela.xoDisplay(), False);

  auto tela = xoCriarTelaLocalX11(servidor.xaNome());
  auto captura = tela->xoNovaCaptura();
  std::string erro;
  EXPECT_FALSE(captura->xlCapturar());  // not started

  // Odd sizes are rounded down to even.
  ASSERT_TRUE(captura->xlIniciar({100, 60, 63, 41, 1}, erro)) << erro;
  ASSERT_EQ(captura->xnLargura(), 62);
  ASSERT_EQ(captura->xnAltura(), 40);
  ASSERT_TRUE(captura->xlCapturar());
  int diferentes = 0;
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 62; ++x) diferentes += xnPixel(*captura, x, y) != xnPadrao(x, y);
  }
  EXPECT_EQ(diferentes, 0);

  // Halved: each pixel is the rounded mean of a 2 × 2 block.
  ASSERT_TRUE(captura->xlIniciar({100, 60, 64, 40, 2}, erro)) << erro;
  ASSERT_EQ(captura->xnLargura(), 32);
  ASSERT_EQ(captura->xnAltura(), 20);
  ASSERT_TRUE(captura->xlCapturar());
  diferentes = 0;
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 32; ++x) {
      uint32_t esperado = 0;
      for (int c = 0; c < 3; ++c) {
        unsigned soma = 0;
        for (int d = 0; d < 4; ++d)
          soma += (xnPadrao(2 * x + d % 2, 2 * y + d / 2) >> (8 * c)) & 0xFF;
        esperado |= ((soma + 2) / 4) << (8 * c);
      }
      diferentes += xnPixel(*captura, x, y) != esperado;
    }
  }
  EXPECT_EQ(diferentes, 0);

  // The picture follows the screen.
  janela.xPintar([](int, int) { return 0x123456u; });
  ASSERT_TRUE(captura->xlCapturar());
  EXPECT_EQ(xnPixel(*captura, 5, 5), 0x123456u);

  captura->xEncerrar();
  EXPECT_EQ(captura->xoPixels(), nullptr);
  EXPECT_FALSE(captura->xlCapturar());
}

TEST_F(CapturaX11, PonteiroDesenhadoNaCaptura) {
  JanelaTeste janela(servidor.xaNome(), 100, 60, 64, 40);
  janela.xPintar([](int, int) { return 0x0000FFu; });
  janela.xCursorVermelho();
  XWarpPointer(janela.xoDisplay(), None, janela.xoJanela(), 0, 0, 0, 0, 20, 10);
  XSync(janela.xoDisplay(), False);

  auto captura = xoCriarTelaLocalX11(servidor.xaNome())->xoNovaCaptura();
  std::string erro;
  ASSERT_TRUE(captura->xlIniciar({100, 60, 64, 40, 1}, erro)) << erro;
  ASSERT_TRUE(captura->xlCapturar());
  // The red 8 × 8 pointer from its hot spot at (20, 10); blue around it.
  EXPECT_EQ(xnPixel(*captura, 20, 10), 0xFF0000u);
  EXPECT_EQ(xnPixel(*captura, 27, 17), 0xFF0000u);
  EXPECT_EQ(xnPixel(*captura, 28, 17), 0x0000FFu);
  EXPECT_EQ(xnPixel(*captura, 19, 10), 0x0000FFu);

  // Halved: the position is halved, the pointer keeps its size.
  ASSERT_TRUE(captura->xlIniciar({100, 60, 64, 40, 2}, erro)) << erro;
  ASSERT_TRUE(captura->xlCapturar());
  EXPECT_EQ(xnPixel(*captura, 10, 5), 0xFF0000u);
  EXPECT_EQ(xnPixel(*captura, 17, 12), 0xFF0000u);
  EXPECT_EQ(xnPixel(*captura, 18, 12), 0x0000FFu);
}

// With DAMAGE the capture tells of changes over its region (in root pixels,
// whatever the picture's divisor): drawings, the pointer moving
// there or away from there, a new pointer shape there. Changes elsewhere
// do not count, and a change already read is not told again.
TEST_F(CapturaX11, AvisaMudancasDaRegiaoEsoDelas) {
  JanelaTeste dentro(servidor.xaNome(), 150, 20, 30, 30);  // beyond the halved picture's width
  JanelaTeste fora(servidor.xaNome(), 300, 20, 30, 30);
  Display* d = dentro.xoDisplay();
  XWarpPointer(d, None, DefaultRootWindow(d), 0, 0, 0, 0, 1000, 500);
  XSync(d, False);

  auto captura = xoCriarTelaLocalX11(servidor.xaNome())->xoNovaCaptura();
  EXPECT_FALSE(captura->xlAvisaMudancas());  // not started
  std::string erro;
  ASSERT_TRUE(captura->xlIniciar({0, 0, 200, 200, 2}, erro)) << erro;
  ASSERT_TRUE(captura->xlAvisaMudancas());
  ASSERT_TRUE(captura->xlCapturar());

  auto mover = [d](int x, int y) {
    XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
    XSync(d, False);
  };
  struct Caso {
    const char* nome;
    std::function<void()> fazer;
    bool mudanca;
  };
  const Caso casos[] = {
      {"nada", [] {}, false},
      {"pintura fora", [&] { fora.xPintar([](int, int) { return 0x00FF00u; }); }, false},
      {"pintura dentro", [&] { dentro.xPintar([](int, int) { return 0x00FF00u; }); }, true},
      {"ponteiro longe", [&] { mover(1200, 500); }, false},
      {"ponteiro chega", [&] { mover(160, 30); }, true},
      {"ponteiro muda de forma", [&] { dentro.xCursorVermelho(); }, true},
      {"ponteiro sai", [&] { mover(1000, 500); }, true},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    caso.fazer();
    if (caso.mudanca) {
      // Waiting for a condition: the event comes at once, however busy.
      EXPECT_TRUE(captura->xlAguardarMudanca(30000));
      ASSERT_TRUE(captura->xlCapturar());
    }
    // Nothing (else) to tell: what was read is not told again.
    EXPECT_FALSE(captura->xlAguardarMudanca(300));
  }
  // The pointer drawn where it came in.
  mover(160, 30);
  ASSERT_TRUE(captura->xlAguardarMudanca(30000));
  ASSERT_TRUE(captura->xlCapturar());
  EXPECT_EQ(xnPixel(*captura, 80, 15), 0xFF0000u);
}

// Without DAMAGE the capture does not tell (the transmitter reads at fixed
// ticks) and still captures.
TEST(CapturaX11SemDano, NaoAvisaECapturaMesmoAssim) {
  XvfbProprio servidor(400, 300, {"-extension", "DAMAGE"});
  ASSERT_FALSE(servidor.xaNome().empty()) << "Xvfb não iniciou";
  JanelaTeste janela(servidor.xaNome(), 10, 10, 40, 40);
  auto captura = xoCriarTelaLocalX11(servidor.xaNome())->xoNovaCaptura();
  std::string erro;
  ASSERT_TRUE(captura->xlIniciar({0, 0, 100, 100, 1}, erro)) << erro;
  EXPECT_FALSE(captura->xlAvisaMudancas());
  janela.xPintar([](int, int) { return 0x123456u; });
  EXPECT_FALSE(captura->xlAguardarMudanca(0));
  ASSERT_TRUE(captura->xlCapturar());
  EXPECT_EQ(xnPixel(*captura, 20, 20), 0x123456u);
}

TEST_F(CapturaX11, RegioesRecusadas) {
  auto captura = xoCriarTelaLocalX11(servidor.xaNome())->xoNovaCaptura();
  std::string erro;
  EXPECT_FALSE(captura->xlIniciar({0, 0, 3, 3, 2}, erro));
  EXPECT_EQ(erro, "tamanho da tela inválido");
  EXPECT_FALSE(captura->xlIniciar({3990, 0, 20, 20, 1}, erro));
  EXPECT_EQ(erro, "a região está fora da tela");
  EXPECT_FALSE(captura->xlIniciar({-10, 0, 20, 20, 1}, erro));
  EXPECT_EQ(captura->xoPixels(), nullptr);

  auto semTela = xoCriarTelaLocalX11(":9999")->xoNovaCaptura();
  EXPECT_FALSE(semTela->xlIniciar({0, 0, 20, 20, 1}, erro));
  EXPECT_NE(erro.find("não foi possível abrir a tela X"), std::string::npos) << erro;
  EXPECT_TRUE(xoCriarTelaLocalX11(":9999")->xoMonitores().empty());
}

TEST_F(CapturaX11, MonitoresDoRandrETodosReduzidos) {
  Display* d = XOpenDisplay(servidor.xaNome().c_str());
  ASSERT_NE(d, nullptr);
  // Two monitors side by side, the right one primary, declared in an order
  // the list must change.
  const char* nomes[] = {"DIREITA", "ESQUERDA"};
  const int xs[] = {2000, 0};
  for (int i = 0; i < 2; ++i) {
    XRRMonitorInfo m{};
    m.name = XInternAtom(d, nomes[i], False);
    m.primary = i == 0;
    m.x = xs[i];
    m.y = 0;
    m.width = 2000;
    m.height = 600;
    m.mwidth = 500;
    m.mheight = 150;
    XRRSetMonitor(d, DefaultRootWindow(d), &m);
  }
  XSync(d, False);

  auto tela = xoCriarTelaLocalX11(servidor.xaNome());
  const auto monitores = tela->xoMonitores();
  // The screen's own monitor may be listed too; ours come in x order.
  std::vector<MonitorTela> nossos;
  for (const auto& m : monitores) {
    if (m.largura == 2000) nossos.push_back(m);
  }
  ASSERT_EQ(nossos.size(), 2u);
  EXPECT_EQ(nossos[0].x, 0);
  EXPECT_FALSE(nossos[0].principal);
  EXPECT_EQ(nossos[1].x, 2000);
  EXPECT_TRUE(nossos[1].principal);
  EXPECT_EQ(monitores[static_cast<std::size_t>(xnIndicePrincipal(monitores))].x, 2000);

  int vx, vy, vl, va;
  ASSERT_TRUE(tela->xlAreaVirtual(vx, vy, vl, va));
  EXPECT_EQ(vl, 4000);
  EXPECT_EQ(va, 600);

  const RegiaoCaptura todos = xoRegiaoMonitor(monitores, -1);
  EXPECT_EQ(todos.largura, 4000);
  EXPECT_EQ(todos.divisor, 2);
  auto captura = tela->xoNovaCaptura();
  std::string erro;
  ASSERT_TRUE(captura->xlIniciar(todos, erro)) << erro;
  EXPECT_EQ(captura->xnLargura(), 2000);
  EXPECT_EQ(captura->xnAltura(), 300);
  ASSERT_TRUE(captura->xlCapturar());

  // The capture test's region is the primary monitor.
  ASSERT_TRUE(xlIniciarCapturaPrincipal(*tela, *captura, erro)) << erro;
  EXPECT_EQ(captura->xoRegiao().x, 2000);
  EXPECT_EQ(captura->xnLargura(), 2000);
  XCloseDisplay(d);
}

// Xvfb names no primary output, like some multi-head set-ups: the monitor at
// 0,0 is the principal one, whatever order RandR lists them in.
TEST_F(CapturaX11, SemSaidaPrimariaOMonitorEm00EOPrincipal) {
  auto xoPrincipais = [](const std::vector<MonitorTela>& lista) {
    std::vector<MonitorTela> r;
    for (const auto& m : lista) {
      if (m.principal) r.push_back(m);
    }
    return r;
  };
  auto tela = xoCriarTelaLocalX11(servidor.xaNome());
  auto principais = xoPrincipais(tela->xoMonitores());
  ASSERT_EQ(principais.size(), 1u);
  EXPECT_EQ(principais[0].x, 0);
  EXPECT_EQ(principais[0].y, 0);

  Display* d = XOpenDisplay(servidor.xaNome().c_str());
  ASSERT_NE(d, nullptr);
  // Neither declared primary; the one at 0,0 declared last.
  const char* nomes[] = {"DIREITA", "ESQUERDA"};
  const int xs[] = {2000, 0};
  for (int i = 0; i < 2; ++i) {
    XRRMonitorInfo m{};
    m.name = XInternAtom(d, nomes[i], False);
    m.primary = False;
    m.x = xs[i];
    m.width = 2000;
    m.height = 600;
    m.mwidth = 500;
    m.mheight = 150;
    XRRSetMonitor(d, DefaultRootWindow(d), &m);
  }
  XSync(d, False);
  const auto monitores = tela->xoMonitores();
  principais = xoPrincipais(monitores);
  ASSERT_EQ(principais.size(), 1u);
  EXPECT_EQ(principais[0].x, 0);
  EXPECT_EQ(principais[0].y, 0);
  auto captura = tela->xoNovaCaptura();
  std::string erro;
  ASSERT_TRUE(xlIniciarCapturaPrincipal(*tela, *captura, erro)) << erro;
  EXPECT_EQ(captura->xoRegiao().x, 0);
  XCloseDisplay(d);
}

}  // namespace
}  // namespace vantor

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const int r = RUN_ALL_TESTS();
  // The font caches live until the process ends; freed here so that the
  // leak check sees only real leaks.
  cairo_debug_reset_static_data();
  FcFini();
  return r;
}
