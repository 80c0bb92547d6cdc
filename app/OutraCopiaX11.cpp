/*
 * Finds another process's window by its exact title over a separate X connection and brings it
 * forward. xProcurar walks the window tree and fills one Achada; xlAtivarJanelaOutraCopia then
 * sends the window a request to show itself and, if it is visible or iconic, also asks the window
 * manager to activate it. The connection lasts for one call.
 */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <cstring>

#include "app/OutraCopia.h"
#include "dialogos/x11/TituloJanelaX11.h"

namespace vantor {

namespace {

// Returns the first item of a 32-bit property, or `padrao` when it is absent or of another type.
// Xlib hands format 32 data over as an array of `long`, even where that has 64 bits, hence the
// cast.
long xnPropriedade32(Display* tela, Window janela, const char* nome, Atom tipoEsperado,
                     long padrao) {
  const Atom atomo = XInternAtom(tela, nome, False);
  Atom tipo = None;
  int formato = 0;
  unsigned long itens = 0, resto = 0;
  unsigned char* dados = nullptr;
  long valor = padrao;
  if (XGetWindowProperty(tela, janela, atomo, 0, 2, False, tipoEsperado, &tipo, &formato, &itens,
                         &resto, &dados) == Success &&
      dados != nullptr && formato == 32 && itens >= 1) {
    valor = reinterpret_cast<long*>(dados)[0];
  }
  if (dados != nullptr) XFree(dados);
  return valor;
}

// ICCCM WM_STATE: 1 normal, 3 iconic; -1 when the window has none.
long xnEstadoWm(Display* tela, Window janela) {
  const Atom wmState = XInternAtom(tela, "WM_STATE", False);
  return xnPropriedade32(tela, janela, "WM_STATE", wmState, -1);
}

// `janela` 0 means nothing found; a window with both flags false is a hidden match.
struct Achada {
  Window janela = 0;
  bool visivel = false;
  bool iconizada = false;
};

// Top-level client windows are children of the root (no window manager, or a
// window the manager let go when it was hidden) or of a manager's frame (one
// level down). A shown or minimised match wins over a hidden one.
void xProcurar(Display* tela, Window pai, int nivel, const std::string& titulo, Achada& achada) {
  Window raiz = 0, avo = 0;
  Window* filhas = nullptr;
  unsigned int quantas = 0;
  if (!XQueryTree(tela, pai, &raiz, &avo, &filhas, &quantas)) return;
  const long meuPid = static_cast<long>(getpid());
  for (unsigned int i = quantas; i-- > 0;) {  // topmost first
    // A hidden match does not stop the search, since a shown or iconic one may still follow.
    if (achada.visivel || achada.iconizada) break;
    const Window janela = filhas[i];
    XWindowAttributes atributos;
    if (!XGetWindowAttributes(tela, janela, &atributos) || atributos.override_redirect) continue;
    // A window without _NET_WM_PID reads as 0, which is never our own pid, so the title alone
    // decides.
    if (xaTituloJanelaX11(tela, janela) == titulo &&
        xnPropriedade32(tela, janela, "_NET_WM_PID", XA_CARDINAL, 0) != meuPid) {
      const bool visivel = atributos.map_state == IsViewable;
      const bool iconizada = !visivel && xnEstadoWm(tela, janela) == 3;
      // A hidden window is taken only while there is no other, so the topmost hidden one is kept.
      if (visivel || iconizada || achada.janela == 0) achada = {janela, visivel, iconizada};
      continue;
    }
    // Level 1 is the root's children and level 2 the children of those; nothing deeper is visited.
    if (nivel < 2) xProcurar(tela, janela, nivel + 1, titulo, achada);
  }
  if (filhas != nullptr) XFree(filhas);
}

}  // namespace

bool xlAtivarJanelaOutraCopia(const std::string& titulo) {
  Display* tela = XOpenDisplay(nullptr);
  if (tela == nullptr) return false;
  const Window raiz = DefaultRootWindow(tela);
  Achada achada;
  xProcurar(tela, raiz, 1, titulo, achada);
  // A hidden match counts as well: it gets the request below and the result is true, but it is
  // neither mapped nor activated from here.
  const bool achou = achada.janela != 0;
  if (achou) {
    // To the program that made the window (no event mask): show yourself.
    XEvent pedido;
    std::memset(&pedido, 0, sizeof pedido);
    pedido.xclient.type = ClientMessage;
    pedido.xclient.window = achada.janela;
    pedido.xclient.message_type = XInternAtom(tela, kPedidoMostrarJanela, False);
    pedido.xclient.format = 32;
    pedido.xclient.data.l[0] = CurrentTime;
    XSendEvent(tela, achada.janela, False, NoEventMask, &pedido);
    if (achada.iconizada) XMapRaised(tela, achada.janela);
    if (achada.visivel || achada.iconizada) {
      XEvent evento;
      std::memset(&evento, 0, sizeof evento);
      evento.xclient.type = ClientMessage;
      evento.xclient.window = achada.janela;
      evento.xclient.message_type = XInternAtom(tela, "_NET_ACTIVE_WINDOW", False);
      evento.xclient.format = 32;
      evento.xclient.data.l[0] = 1;  // source: an application
      evento.xclient.data.l[1] = CurrentTime;
      evento.xclient.data.l[2] = 0;
      // Sent to the root with the substructure masks, which is how a window manager receives such
      // requests.
      XSendEvent(tela, raiz, False, SubstructureRedirectMask | SubstructureNotifyMask, &evento);
      XRaiseWindow(tela, achada.janela);
    }
    XSync(tela, False);
  }
  XCloseDisplay(tela);
  return achou;
}

}  // namespace vantor
