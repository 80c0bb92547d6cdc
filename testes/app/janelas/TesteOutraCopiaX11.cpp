// The other copy's window found however deep a window manager puts it: KWin
// reparents a client two levels below the root's child (frame → wrapper →
// client), and a window its program hid may sit anywhere unmapped. A tree of
// that shape is built with Xlib on the test's display.

// gtest before Xlib: Xlib defines macros (None, Bool) that clash with it.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "app/desktop/OutraCopia.h"
#include "testes/comum/gui/EsperaGui.h"
#include "testes/comum/gui/JanelasX11.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace vantor::testes {
namespace {

class ArvoreKWin : public testing::Test {
 protected:
  void SetUp() override {
    tela = XOpenDisplay(nullptr);
    ASSERT_NE(tela, nullptr);
    XSelectInput(tela, DefaultRootWindow(tela), SubstructureNotifyMask);
  }
  void TearDown() override {
    if (tela == nullptr) return;
    for (const Window w : molduras) XDestroyWindow(tela, w);
    XCloseDisplay(tela);
  }

  // frame → wrapper → client, the client titled and owned by another
  // process (pid 1); the frame and wrapper mapped, the client as asked.
  Window xnCliente(const std::string& titulo, bool mapeado) {
    const Window raiz = DefaultRootWindow(tela);
    const Window moldura = XCreateSimpleWindow(tela, raiz, 10, 10, 200, 150, 0, 0, 0);
    const Window involucro = XCreateSimpleWindow(tela, moldura, 0, 20, 200, 130, 0, 0, 0);
    const Window cliente = XCreateSimpleWindow(tela, involucro, 0, 0, 200, 130, 0, 0, 0);
    XStoreName(tela, cliente, titulo.c_str());
    const long outroPid = 1;
    XChangeProperty(tela, cliente, XInternAtom(tela, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&outroPid), 1);
    if (mapeado) XMapWindow(tela, cliente);
    XMapWindow(tela, involucro);
    XMapWindow(tela, moldura);
    XSync(tela, False);
    molduras.push_back(moldura);
    return cliente;
  }

  // Whether a client message of that type for that window arrived (on this
  // connection: the request to show itself goes to the window's owner, the
  // activation to the root's listeners).
  bool xlRecebeu(const char* tipo, Window janela) {
    const Atom atomo = XInternAtom(tela, tipo, False);
    return xlEsperarAte(
        [&] {
          while (XPending(tela) > 0) {
            XEvent evento;
            XNextEvent(tela, &evento);
            if (evento.type == ClientMessage) {
              recebidos.emplace_back(evento.xclient.message_type, evento.xclient.window);
            }
          }
          for (const auto& [a, w] : recebidos) {
            if (a == atomo && w == janela) return true;
          }
          return false;
        },
        std::chrono::seconds(5));
  }

  Display* tela = nullptr;
  std::vector<Window> molduras;
  std::vector<std::pair<Atom, Window>> recebidos;  // client messages: type, window
};

TEST_F(ArvoreKWin, SegundaCopiaAchaOClienteAbaixoDaMolduraEDoInvolucro) {
  const Window cliente = xnCliente("Suporte Outra Cópia Visível", true);
  EXPECT_EQ(xoJanelasPorTitulo("Suporte Outra Cópia Visível"),
            (std::vector<JanelaX>{static_cast<JanelaX>(cliente)}));
  ASSERT_TRUE(xlAtivarJanelaOutraCopia("Suporte Outra Cópia Visível"));
  EXPECT_TRUE(xlRecebeu(kPedidoMostrarJanela, cliente));
  EXPECT_TRUE(xlRecebeu("_NET_ACTIVE_WINDOW", cliente));
}

TEST_F(ArvoreKWin, JanelaEscondidaNoFundoDaArvoreTambem) {
  // Hidden to the tray: unmapped, so the window manager no longer lists it.
  const Window cliente = xnCliente("Suporte Outra Cópia Escondida", false);
  EXPECT_TRUE(xoJanelasPorTitulo("Suporte Outra Cópia Escondida").empty());
  ASSERT_TRUE(xlAtivarJanelaOutraCopia("Suporte Outra Cópia Escondida"));
  EXPECT_TRUE(xlRecebeu(kPedidoMostrarJanela, cliente));
  // A shown one wins over the hidden one.
  const Window visivel = xnCliente("Suporte Outra Cópia Escondida", true);
  recebidos.clear();
  ASSERT_TRUE(xlAtivarJanelaOutraCopia("Suporte Outra Cópia Escondida"));
  EXPECT_TRUE(xlRecebeu(kPedidoMostrarJanela, visivel));
  EXPECT_FALSE(xlAtivarJanelaOutraCopia("Suporte Outra Cópia Que Não Existe"));
}

}  // namespace
}  // namespace vantor::testes
