// gtest before Xlib: Xlib defines macros (None, Bool) that clash with it.
#include <gtest/gtest.h>

#include "JanelaTeste.h"
#include "XvfbProprio.h"
#include "tela/x11/PinturaDesenho.h"
#include "tela/x11/SuperficieDesenhoX11.h"
#include "tela/x11/TelaLocalX11.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <string>
#include <vector>

namespace vantor {
namespace {

ComandoEntrada xoDesenho(const std::string& json) {
  ComandoEntrada c;
  EXPECT_TRUE(xlInterpretarEntrada(json, c)) << json;
  return c;
}

uint32_t xnEm(const std::vector<uint32_t>& p, int w, int x, int y) {
  return p[static_cast<std::size_t>(y) * w + x];
}

TEST(PinturaDesenho, FigurasNosPixelsDaRegiao) {
  ModeloDesenho m;
  // 800 × 600: pen 3. A dot at (400, 300); a red rectangle from (80, 60) to
  // (240, 180); a blue arrow from (400, 60) to (600, 60), head going back.
  m.xlAplicar(xoDesenho(R"({"t":"d","a":"p","i":1,"c":2,"p":[5000,5000]})"));
  m.xlAplicar(xoDesenho(R"({"t":"d","a":"r","i":2,"c":0,"p":[3000,3000,1000,1000]})"));
  m.xlAplicar(xoDesenho(R"({"t":"d","a":"s","i":3,"c":3,"p":[5000,1000,7500,1000]})"));
  m.xlAplicar(xoDesenho(R"({"t":"d","a":"x","i":4,"c":5,"p":[1000,8000],"s":"Aqui ✓"})"));
  const int w = 800, h = 600;
  const auto p = xoPintarDesenho(m, w, h);
  ASSERT_EQ(p.size(), std::size_t(w) * h);
  const uint32_t verde = 0xFF2EAF50, vermelho = 0xFFE5392B, azul = 0xFF1E7AE0;

  EXPECT_EQ(xnEm(p, w, 400, 300), verde);  // the dot, as wide as the pen
  EXPECT_EQ(xnEm(p, w, 401, 301), verde);
  EXPECT_EQ(xnEm(p, w, 403, 300), 0u);
  EXPECT_EQ(xnEm(p, w, 80, 60), vermelho);  // corners and edges, hollow inside
  EXPECT_EQ(xnEm(p, w, 160, 60), vermelho);
  EXPECT_EQ(xnEm(p, w, 240, 180), vermelho);
  EXPECT_EQ(xnEm(p, w, 160, 120), 0u);
  EXPECT_EQ(xnEm(p, w, 500, 60), azul);  // shaft
  // The head: L = 15, ±0.5 rad back from the end at (600, 60).
  EXPECT_EQ(xnEm(p, w, 600 - 13, 60 - 7), azul);
  EXPECT_EQ(xnEm(p, w, 600 - 13, 60 + 7), azul);
  EXPECT_EQ(xnEm(p, w, 500, 70), 0u);

  // The text: near-black pixels below and right of (80, 480), within 18 px
  // of height, none above; every pixel fully drawn or fully clear.
  int texto = 0, acima = 0, meios = 0;
  for (int y = 440; y < 520; ++y) {
    for (int x = 60; x < 300; ++x) {
      const uint32_t v = xnEm(p, w, x, y);
      if (v == 0xFF101010) (y >= 480 && y < 480 + 22 && x >= 80 ? texto : acima)++;
    }
  }
  for (uint32_t v : p) meios += (v >> 24) != 0 && (v >> 24) != 0xFF;
  EXPECT_GT(texto, 50);
  EXPECT_EQ(acima, 0);
  EXPECT_EQ(meios, 0);

  EXPECT_TRUE(xoPintarDesenho(m, 0, 600).empty());
}

TEST(DesenhoX11, SobreposicaoMostraAsFigurasEDeixaPassarOsCliques) {
  XvfbProprio servidor(1000, 600);
  ASSERT_FALSE(servidor.xaNome().empty());
  // The window below covers the region and is grey.
  JanelaTeste abaixo(servidor.xaNome(), 100, 60, 400, 300);
  abaixo.xPintar([](int, int) { return 0x808080u; });
  const RegiaoCaptura regiao{100, 60, 400, 300, 1};

  JanelaDesenho desenho(xoCriarSuperficieDesenhoX11(servidor.xaNome()));
  // A red rectangle from (100, 75) to (300, 225) of the region.
  ASSERT_TRUE(desenho.xlAplicar(
      xoDesenho(R"({"t":"d","a":"r","i":1,"c":0,"p":[2500,2500,7500,7500]})"), regiao));

  auto pixel = [&](int x, int y) {
    Display* d = abaixo.xoDisplay();
    XSync(d, False);
    XImage* img = XGetImage(d, DefaultRootWindow(d), x, y, 1, 1, AllPlanes, ZPixmap);
    const unsigned long v = XGetPixel(img, 0, 0) & 0xFFFFFF;
    XDestroyImage(img);
    return v;
  };
  EXPECT_EQ(pixel(100 + 100, 60 + 75), 0xE5392Bu);
  EXPECT_EQ(pixel(100 + 200, 60 + 225), 0xE5392Bu);
  EXPECT_EQ(pixel(100 + 200, 60 + 150), 0x808080u);  // inside: the window below
  EXPECT_EQ(pixel(100 + 5, 60 + 5), 0x808080u);

  // A click on the drawn line reaches the window below.
  std::string erro;
  auto injetor = xoCriarTelaLocalX11(servidor.xaNome())->xoNovoInjetor(erro);
  ASSERT_TRUE(injetor) << erro;
  const MapaEntrada mapa{100, 60, 400, 300, 1, 0, 0, 1000, 600};
  for (const char* t :
       {R"({"t":"b","b":0,"d":true,"x":0.5012531328320802,"y":0.25083612040133779})",
        R"({"t":"b","b":0,"d":false,"x":0.5012531328320802,"y":0.25083612040133779})"}) {
    ComandoEntrada c;
    ASSERT_TRUE(xlInterpretarEntrada(t, c));
    injetor->xnExecutar(c, &mapa);
  }
  EXPECT_EQ(pixel(100 + 200, 60 + 75), 0xE5392Bu);
  ASSERT_TRUE(abaixo.xlEsperar([](const std::vector<XEvent>& ev) {
    for (const XEvent& e : ev) {
      if (e.type == ButtonPress) return true;
    }
    return false;
  }));
  for (const XEvent& e : abaixo.xoEventos()) {
    if (e.type == ButtonPress) {
      EXPECT_EQ(e.xbutton.window, abaixo.xoJanela());
      EXPECT_EQ(e.xbutton.x, 200);
      EXPECT_EQ(e.xbutton.y, 75);
    }
  }

  // Moved: the same figure elsewhere; cleared: nothing left.
  ASSERT_TRUE(
      desenho.xlAplicar(xoDesenho(R"({"t":"d","a":"r","i":1,"c":3,"p":[0,0,5000,5000]})"), regiao));
  EXPECT_EQ(pixel(100 + 100, 60 + 75), 0x808080u);
  EXPECT_EQ(pixel(100 + 0, 60 + 0), 0x1E7AE0u);
  desenho.xLimpar();
  EXPECT_EQ(pixel(100 + 0, 60 + 0), 0x808080u);
}

}  // namespace
}  // namespace vantor
