// gtest before Xlib: Xlib defines macros (None, Bool) that clash with it.
#include <gtest/gtest.h>

#include "JanelaTeste.h"
#include "XvfbProprio.h"
#include "tela/x11/TelaLocalX11.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <string>
#include <vector>

namespace vantor {
namespace {

// The tests place their fractions with size minus one: 1 lands on the last pixel, 63 across and 39
// down, and 0.1587 × 63 gives column 10.
constexpr int kJanelaX = 100, kJanelaY = 60, kLargura = 64, kAltura = 40;

// Gives each test its own X server, a window to receive input and an injector on the same display.
// Tests send JSON commands through the injector, then check the outcome from the server's pointer
// and key state or from the events the window received.
class InjetorX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here makes gtest skip the test body, so no test runs with a null window or
    // injector.
    ASSERT_FALSE(servidor.xaNome().empty()) << "Xvfb não iniciou";
    janela =
        std::make_unique<JanelaTeste>(servidor.xaNome(), kJanelaX, kJanelaY, kLargura, kAltura);
    tela = xoCriarTelaLocalX11(servidor.xaNome());
    std::string erro;
    injetor = tela->xoNovoInjetor(erro);
    ASSERT_TRUE(injetor) << erro;
    // The window is the captured region on a 1000 × 600 desktop.
    mapa = {kJanelaX, kJanelaY, kLargura, kAltura, 1, 0, 0, 1000, 600};
  }

  // Parses one command and runs it with the fixture's map, returning the injector's count of
  // injected events. The parse check is EXPECT because gtest's ASSERT macros need a function
  // returning void.
  int xnExecutar(const std::string& texto) {
    ComandoEntrada c;
    EXPECT_TRUE(xlInterpretarEntrada(texto, c)) << texto;
    return injetor->xnExecutar(c, &mapa);
  }

  // Asks the server which buttons are down now, whatever events are queued. The mask drops
  // modifiers such as Shift, so 0 means no button is held.
  unsigned xnBotoesAbaixo() {
    Window r, f;
    int rx, ry, wx, wy;
    unsigned mascara = 0;
    XQueryPointer(janela->xoDisplay(), DefaultRootWindow(janela->xoDisplay()), &r, &f, &rx, &ry,
                  &wx, &wy, &mascara);
    return mascara & (Button1Mask | Button2Mask | Button3Mask | Button4Mask | Button5Mask);
  }

  int xnTeclasAbaixo() {
    // XQueryKeymap fills 256 bits, one per keycode, so the number of set bits is the number of
    // keys held.
    char teclas[32];
    XQueryKeymap(janela->xoDisplay(), teclas);
    int n = 0;
    // Without the cast to unsigned char, a signed byte 0x80 would widen to 0xFFFFFF80 and count as
    // 25 keys instead of 1.
    for (char t : teclas) n += __builtin_popcount(static_cast<unsigned char>(t));
    return n;
  }

  // Waits for `quantos` events of a type and returns them.
  std::vector<XEvent> xoEventos(int tipo, std::size_t quantos) {
    // The result of the wait is ignored: on a timeout fewer events come back, so callers check the
    // size. Earlier events of the type still in the list count too, which is why tests clear it
    // between stages.
    janela->xlEsperar([&](const std::vector<XEvent>& ev) {
      std::size_t n = 0;
      for (const XEvent& e : ev) n += e.type == tipo;
      return n >= quantos;
    });
    std::vector<XEvent> r;
    for (const XEvent& e : janela->xoEventos()) {
      if (e.type == tipo) r.push_back(e);
    }
    return r;
  }

  // Members are destroyed in reverse order, so the injector and the window go before the server
  // they are connected to.
  XvfbProprio servidor{1000, 600};
  std::unique_ptr<JanelaTeste> janela;
  std::unique_ptr<TelaLocal> tela;
  std::unique_ptr<InjetorEntrada> injetor;
  MapaEntrada mapa;
};

TEST_F(InjetorX11, PonteiroNoPixelDaRegiao) {
  struct Caso {
    const char* comando;
    int x, y;
  };
  // Fractions that land on whole pixels of the 64 × 40 region.
  const Caso casos[] = {
      {R"({"t":"m","x":0,"y":0})", kJanelaX, kJanelaY},
      {R"({"t":"m","x":1,"y":1})", kJanelaX + 63, kJanelaY + 39},
      {R"({"t":"m","x":0.3333333333333333,"y":0.5128205128205128})", kJanelaX + 21, kJanelaY + 20},
  };
  for (const Caso& k : casos) {
    EXPECT_EQ(xnExecutar(k.comando), 1);
    Window r, f;
    int rx, ry, wx, wy;
    unsigned m;
    XQueryPointer(janela->xoDisplay(), DefaultRootWindow(janela->xoDisplay()), &r, &f, &rx, &ry,
                  &wx, &wy, &m);
    EXPECT_EQ(rx, k.x) << k.comando;
    EXPECT_EQ(ry, k.y) << k.comando;
  }
  // Without a map the fractions span the principal monitor (the whole screen here).
  ComandoEntrada c;
  ASSERT_TRUE(xlInterpretarEntrada(R"({"t":"m","x":1,"y":0.5})", c));
  // With a null map the range is the 1000 × 600 screen: x = 1 gives 999, and y = 0.5 gives 0.5 ×
  // 599 = 299.5, expected as 300.
  EXPECT_EQ(injetor->xnExecutar(c, nullptr), 1);
  Window r, f;
  int rx, ry, wx, wy;
  unsigned m;
  XQueryPointer(janela->xoDisplay(), DefaultRootWindow(janela->xoDisplay()), &r, &f, &rx, &ry, &wx,
                &wy, &m);
  EXPECT_EQ(rx, 999);
  EXPECT_EQ(ry, 300);
}

TEST_F(InjetorX11, CliqueDuploArrastoERoda) {
  // Double click at window pixel (10, 20).
  const char* abaixo = R"({"t":"b","b":0,"d":true,"x":0.15873015873015872,"y":0.5128205128205128})";
  const char* acima = R"({"t":"b","b":0,"d":false,"x":0.15873015873015872,"y":0.5128205128205128})";
  for (int i = 0; i < 2; ++i) {
    // A button command counts 2, one more than a plain move or key, as it also carries a position.
    EXPECT_EQ(xnExecutar(abaixo), 2);
    EXPECT_EQ(xnExecutar(acima), 2);
  }
  auto pressoes = xoEventos(ButtonPress, 2);
  ASSERT_EQ(pressoes.size(), 2u);
  for (const XEvent& e : pressoes) {
    EXPECT_EQ(e.xbutton.button, 1u);
    EXPECT_EQ(e.xbutton.x, 10);
    EXPECT_EQ(e.xbutton.y, 20);
  }
  EXPECT_EQ(xoEventos(ButtonRelease, 2).size(), 2u);
  // Left in the list, the double click's releases would satisfy the wait for the drag's single
  // release.
  janela->xoEventos().clear();

  // Drag with the right button from (0, 0) to (63, 39): the motion carries
  // the button, the release lands at the end.
  EXPECT_EQ(xnExecutar(R"({"t":"b","b":2,"d":true,"x":0,"y":0})"), 2);
  EXPECT_EQ(xnExecutar(R"({"t":"m","x":1,"y":1})"), 1);
  EXPECT_EQ(xnBotoesAbaixo(), unsigned{Button3Mask});
  EXPECT_EQ(xnExecutar(R"({"t":"b","b":2,"d":false,"x":1,"y":1})"), 2);
  const auto soltos = xoEventos(ButtonRelease, 1);
  ASSERT_EQ(soltos.size(), 1u);
  EXPECT_EQ(soltos[0].xbutton.button, 3u);
  EXPECT_EQ(soltos[0].xbutton.x, 63);
  EXPECT_EQ(soltos[0].xbutton.y, 39);
  bool arrastou = false;
  for (const XEvent& e : janela->xoEventos()) {
    // The state field holds the buttons down just before the event, so this proves the motion
    // reached the last column during the drag.
    arrastou |= e.type == MotionNotify && (e.xmotion.state & Button3Mask) && e.xmotion.x == 63;
  }
  EXPECT_TRUE(arrastou);
  EXPECT_EQ(xnBotoesAbaixo(), 0u);
  // Removes the right button's press, which would otherwise come first among the five wheel
  // presses.
  janela->xoEventos().clear();

  // Wheel: 3 steps down are three clicks of button 5; 2 up, of button 4.
  EXPECT_EQ(xnExecutar(R"({"t":"w","dy":3})"), 6);
  // Each step is a press and a release, so two steps up count 4.
  EXPECT_EQ(xnExecutar(R"({"t":"w","dy":-2})"), 4);
  const auto roda = xoEventos(ButtonPress, 5);
  ASSERT_EQ(roda.size(), 5u);
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(roda[i].xbutton.button, i < 3 ? 5u : 4u);
}

// The text typed by the key presses received so far.
std::u32string xaDigitado(const std::vector<XEvent>& eventos) {
  std::u32string texto;
  // Each event is copied because XLookupKeysym takes a non-const pointer.
  for (XEvent e : eventos) {
    if (e.type != KeyPress) continue;
    // Index 1 is the shifted symbol of the key, so "a" with Shift held reads as "A". Modifier keys
    // match no branch below and add nothing.
    const KeySym ks = XLookupKeysym(&e.xkey, (e.xkey.state & ShiftMask) ? 1 : 0);
    // Latin-1 keysyms equal their code points, which covers ç and ã.
    if (ks >= 0x20 && ks <= 0xFF) {
      texto += static_cast<char32_t>(ks);
    } else if ((ks & 0xFF000000) == 0x01000000) {
      // Other characters use 0x01000000 plus the code point: 😀, U+1F600, arrives as 0x0101F600.
      texto += static_cast<char32_t>(ks & 0x00FFFFFF);
    } else if (ks == XK_Return) {
      texto += U'\n';
    }
  }
  return texto;
}

TEST_F(InjetorX11, TeclasETextoChegamComoDigitados) {
  // "a", Shift + "a", "1", ";" and Return by virtual key.
  for (const char* t : {R"({"t":"k","c":65,"d":true})", R"({"t":"k","c":65,"d":false})",
                        R"({"t":"k","c":160,"d":true})", R"({"t":"k","c":65,"d":true})",
                        R"({"t":"k","c":65,"d":false})", R"({"t":"k","c":160,"d":false})",
                        R"({"t":"k","c":49,"d":true})", R"({"t":"k","c":49,"d":false})",
                        R"({"t":"k","c":186,"d":true})", R"({"t":"k","c":186,"d":false})",
                        R"({"t":"k","c":13,"d":true})", R"({"t":"k","c":13,"d":false})"}) {
    EXPECT_EQ(xnExecutar(t), 1) << t;
  }
  // Text: ASCII with capitals, characters the US map lacks, an emoji (a
  // surrogate pair on the wire).
  EXPECT_EQ(xnExecutar(R"({"t":"u","s":"Ok ação"})"), 14);
  // Two events per character: the emoji counts once despite its surrogate pair, so two characters
  // give 4, as seven gave 14 above.
  EXPECT_EQ(xnExecutar(R"({"t":"u","s":"😀é"})"), 4);
  const std::u32string esperado = U"aA1;\nOk ação😀é";
  // Only waits for enough characters; the comparison below decides, and shows the partial text if
  // some never arrive.
  janela->xlEsperar(
      [&](const std::vector<XEvent>& ev) { return xaDigitado(ev).size() >= esperado.size(); });
  EXPECT_EQ(xaDigitado(janela->xoEventos()), esperado);
  EXPECT_EQ(xnTeclasAbaixo(), 0);
}

TEST_F(InjetorX11, SoltarEFimDaConexaoNaoDeixamNadaPressionado) {
  // Ctrl, a letter and the left button held, then "soltar".
  EXPECT_EQ(xnExecutar(R"({"t":"k","c":162,"d":true})"), 1);
  EXPECT_EQ(xnExecutar(R"({"t":"k","c":88,"d":true})"), 1);
  EXPECT_EQ(xnExecutar(R"({"t":"b","b":0,"d":true,"x":0.5,"y":0.5})"), 2);
  EXPECT_EQ(xnTeclasAbaixo(), 2);
  EXPECT_EQ(xnBotoesAbaixo(), unsigned{Button1Mask});
  // Releases the two keys and the button, hence 3. Repeating it returns 0 because nothing is held
  // any more.
  EXPECT_EQ(xnExecutar(R"({"t":"soltar"})"), 3);
  EXPECT_EQ(xnTeclasAbaixo(), 0);
  EXPECT_EQ(xnBotoesAbaixo(), 0u);
  EXPECT_EQ(xnExecutar(R"({"t":"soltar"})"), 0);

  // Mid-drag with Shift and right Alt held, the connection ends.
  EXPECT_EQ(xnExecutar(R"({"t":"b","b":0,"d":true,"x":0,"y":0})"), 2);
  EXPECT_EQ(xnExecutar(R"({"t":"m","x":0.5,"y":0.5})"), 1);
  EXPECT_EQ(xnExecutar(R"({"t":"k","c":161,"d":true})"), 1);
  EXPECT_EQ(xnExecutar(R"({"t":"k","c":165,"d":true})"), 1);
  EXPECT_EQ(xnTeclasAbaixo(), 2);
  // Destroying the injector must itself release what it holds, with no "soltar" sent. The window's
  // display stays open, so the state can still be read.
  injetor.reset();
  EXPECT_EQ(xnTeclasAbaixo(), 0);
  EXPECT_EQ(xnBotoesAbaixo(), 0u);

  // Commands without input inject nothing.
  std::string erro;
  injetor = tela->xoNovoInjetor(erro);
  ASSERT_TRUE(injetor) << erro;
  for (const char* t : {R"({"t":"monitor","i":1})", R"({"t":"chave"})", R"({"t":"d","a":"l"})"}) {
    EXPECT_EQ(xnExecutar(t), 0) << t;
  }
}

TEST(InjetorX11SemTela, TelaInacessivel) {
  std::string erro;
  // Creating the screen object succeeds even without a server at that name; the failure appears
  // when an injector is requested, as a null result with the reason in erro.
  EXPECT_EQ(xoCriarTelaLocalX11(":9999")->xoNovoInjetor(erro), nullptr);
  EXPECT_NE(erro.find("não foi possível abrir a tela X"), std::string::npos) << erro;
}

}  // namespace
}  // namespace vantor
