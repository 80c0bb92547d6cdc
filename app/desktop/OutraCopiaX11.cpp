/*
 * Finds another running copy's window by its title on the X display and asks for it to come to the
 * front. The search passes over windows that report this process's own pid and prefers a viewable
 * or iconic one to a hidden one. The window found is sent the request to show itself; unless it is
 * hidden, the window manager is then asked to activate it. One display connection, opened and
 * closed within the call, carries it all.
 */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <cstring>

#include "app/desktop/OutraCopia.h"
#include "dialogos/x11/JanelasPorTituloX11.h"

namespace vantor {

namespace {

// Reads the property's first item; `padrao` comes back when the property is absent, empty, or of
// another type or format.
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
    // Xlib hands format 32 items over as an array of long, 8 bytes each on 64-bit Linux, so a cast
    // to a 32-bit type would misread them.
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

struct Achada {
  Window janela = 0;
  bool visivel = false;
  bool iconizada = false;
};

// The other copy's window among the display's windows with that title (at
// any depth: see xoJanelasPorTituloX11): a shown or minimised one wins over
// a hidden one, the top-most first.
Achada xoProcurar(Display* tela, const std::string& titulo) {
  const long meuPid = static_cast<long>(getpid());
  Achada achada;
  for (const Window janela : xoJanelasPorTituloX11(tela, titulo)) {
    XWindowAttributes atributos;
    if (!XGetWindowAttributes(tela, janela, &atributos) ||
        xnPropriedade32(tela, janela, "_NET_WM_PID", XA_CARDINAL, 0) == meuPid) {
      // The window has gone since the listing, or is this process's own. One without _NET_WM_PID
      // reads as 0, never this pid, and stays a candidate.
      continue;
    }
    const bool visivel = atributos.map_state == IsViewable;
    const bool iconizada = !visivel && xnEstadoWm(tela, janela) == 3;
    if (visivel || iconizada) return {janela, visivel, iconizada};
    // Keeps the first hidden window as the fallback while the loop looks for a shown or iconic
    // one.
    if (achada.janela == 0) achada = {janela, false, false};
  }
  return achada;
}

}  // namespace

bool xlAtivarJanelaOutraCopia(const std::string& titulo) {
  Display* tela = XOpenDisplay(nullptr);
  if (tela == nullptr) return false;
  const Window raiz = DefaultRootWindow(tela);
  const Achada achada = xoProcurar(tela, titulo);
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
      // Sent to the root window with these masks, the event reaches the window manager, which
      // selects them there.
      XSendEvent(tela, raiz, False, SubstructureRedirectMask | SubstructureNotifyMask, &evento);
      XRaiseWindow(tela, achada.janela);
    }
    XSync(tela, False);
  }
  XCloseDisplay(tela);
  // True means that a window was found and asked, not that it has come to the front.
  return achou;
}

}  // namespace vantor
