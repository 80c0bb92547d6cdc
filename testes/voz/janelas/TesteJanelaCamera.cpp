#include "voz/janela/JanelaCamera.h"

#include "testes/comum/gui/EsperaGui.h"

#include <gtest/gtest.h>

#include <chrono>

#include "midia/Vp8.h"

// Last: Xlib's macros (None, Bool...) would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace vantor {
namespace {

// What the display shows at a point of a window's client area, read from
// the X server (0xRRGGBB).
uint32_t xnPixel(wxWindow* janela, int x, int y) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return 0xdeadbeef;
  const wxPoint origem = janela->ClientToScreen(wxPoint(x, y));
  XImage* imagem = XGetImage(d, DefaultRootWindow(d), origem.x, origem.y, 1, 1, AllPlanes, ZPixmap);
  uint32_t cor = 0xdeadbeef;
  if (imagem) {
    cor = static_cast<uint32_t>(XGetPixel(imagem, 0, 0)) & 0xffffff;
    XDestroyImage(imagem);
  }
  XCloseDisplay(d);
  return cor;
}

// A picture whose left half is red and right half blue.
std::shared_ptr<ImagemRgb> xoImagem(int largura, int altura) {
  auto imagem = std::make_shared<ImagemRgb>();
  imagem->largura = largura;
  imagem->altura = altura;
  for (int i = 0; i < altura; ++i)
    for (int j = 0; j < largura; ++j) {
      const bool esquerda = j < largura / 2;
      imagem->pixels.insert(imagem->pixels.end(), {static_cast<uint8_t>(esquerda ? 255 : 0), 0,
                                                   static_cast<uint8_t>(esquerda ? 0 : 255)});
    }
  return imagem;
}

constexpr uint32_t kPreto = 0x000000, kVermelho = 0xff0000, kAzul = 0x0000ff;

class JanelaCameraTeste : public ::testing::Test {
 protected:
  void SetUp() override {
    janela = new JanelaCamera(nullptr, "Câmera de Ana");
    janela->SetClientSize(400, 400);
    janela->Show();
    janela->Raise();
    ASSERT_TRUE(testes::xlEsperarAte(
        [&] { return janela->xoPainel()->GetClientSize() == wxSize(400, 400); }));
  }
  void TearDown() override {
    janela->Destroy();
    testes::xBombearEventos();
  }
  JanelaCamera* janela = nullptr;
};

TEST_F(JanelaCameraTeste, SemImagemMostraOTextoDeEsperaNoFundoPreto) {
  EXPECT_EQ(janela->GetTitle(), "Câmera de Ana");
  EXPECT_EQ(janela->GetMinSize(), wxSize(200, 140));
  wxPanel* painel = janela->xoPainel();
  ASSERT_TRUE(testes::xlEsperarAte([&] { return xnPixel(painel, 5, 5) == kPreto; }));
  // Some white of the text around the centre, nothing of it in the corners.
  bool branco = false;
  for (int x = 100; x < 300 && !branco; ++x)
    for (int y = 190; y < 210 && !branco; ++y) branco = xnPixel(painel, x, y) == 0xffffff;
  EXPECT_TRUE(branco);
  EXPECT_EQ(xnPixel(painel, 395, 395), kPreto);
}

TEST_F(JanelaCameraTeste, ImagemAjustadaComFaixasPretasEImagensInvalidasIgnoradas) {
  wxPanel* painel = janela->xoPainel();
  janela->xMostrarQuadro(xoImagem(640, 360));
  // 640x360 in 400x400: drawn at 400x225 from (0, 87), black above and below.
  ASSERT_TRUE(testes::xlEsperarAte([&] { return xnPixel(painel, 100, 200) == kVermelho; }));
  EXPECT_EQ(xnPixel(painel, 300, 200), kAzul);
  EXPECT_EQ(xnPixel(painel, 100, 88), kVermelho);
  EXPECT_EQ(xnPixel(painel, 100, 310), kVermelho);
  EXPECT_EQ(xnPixel(painel, 100, 85), kPreto);
  EXPECT_EQ(xnPixel(painel, 100, 313), kPreto);

  // None of these replaces the picture.
  auto curta = xoImagem(64, 36);
  curta->pixels.pop_back();
  auto longa = xoImagem(64, 36);
  longa->pixels.push_back(0);
  auto semLargura = std::make_shared<ImagemRgb>();
  semLargura->altura = 10;
  auto azul = std::make_shared<ImagemRgb>(*xoImagem(64, 36));
  for (std::size_t i = 0; i < azul->pixels.size(); i += 3)
    azul->pixels[i] = 0, azul->pixels[i + 2] = 255;
  for (auto invalida : {curta, longa, semLargura, std::shared_ptr<ImagemRgb>()})
    janela->xMostrarQuadro(invalida);
  janela->xoPainel()->Refresh(false);
  testes::xBombearEventos();
  EXPECT_EQ(xnPixel(painel, 100, 200), kVermelho);

  // A picture of the panel's own size is drawn as it is.
  janela->xMostrarQuadro(azul);
  janela->SetClientSize(64, 36);
  janela->SetMinSize(wxSize(10, 10));
  janela->SetClientSize(64, 36);
  ASSERT_TRUE(testes::xlEsperarAte([&] { return xnPixel(painel, 1, 1) == kAzul; }));
  EXPECT_EQ(xnPixel(painel, 62, 34), kAzul);
}

TEST_F(JanelaCameraTeste, FecharEscondeEMostrarDeNovoGuardaAImagem) {
  wxPanel* painel = janela->xoPainel();
  janela->xMostrarQuadro(xoImagem(640, 360));
  ASSERT_TRUE(testes::xlEsperarAte([&] { return xnPixel(painel, 100, 200) == kVermelho; }));
  EXPECT_FALSE(janela->Close(false));  // refused: only hidden
  testes::xBombearEventos();
  EXPECT_FALSE(janela->IsShown());
  janela->Show();
  janela->Raise();
  EXPECT_TRUE(testes::xlEsperarAte([&] { return xnPixel(painel, 100, 200) == kVermelho; }));
}

}  // namespace
}  // namespace vantor
