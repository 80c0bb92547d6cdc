/*
 * Looks at and drives windows from outside the toolkit, as another X client would. Functions that
 * talk to the server open a connection of their own and close it before returning; window ids
 * belong to the server, so they stay usable from one call to the next. EspiaPedidosJanela instead
 * holds its connection for its whole life, because the server delivers events only to a client
 * already listening. Searches by title go through xoMapeadas, and the focus, Enter and close
 * helpers act on its first result.
 */
#include "testes/comum/gui/JanelasX11.h"

#include "dialogos/x11/JanelasPorTituloX11.h"
#include "testes/comum/gui/EsperaGui.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <wx/toplevel.h>

#include <algorithm>
#include <chrono>

namespace vantor::testes {

namespace {

// The mapped windows with that title, at any depth (xoJanelasPorTituloX11).
std::vector<Window> xoMapeadas(Display* tela, const std::string& titulo) {
  std::vector<Window> achadas;
  for (const Window janela : xoJanelasPorTituloX11(tela, titulo)) {
    XWindowAttributes atributos;
    // IsViewable requires the ancestors to be mapped too, so a window inside an unmapped frame is
    // left out.
    if (XGetWindowAttributes(tela, janela, &atributos) && atributos.map_state == IsViewable) {
      achadas.push_back(janela);
    }
  }
  return achadas;
}

// The window a WINDOW property of `origem` names (0 when unset).
Window xnJanelaNaPropriedade(Display* tela, Window origem, const char* propriedade) {
  Atom tipo = None;
  int formato = 0;
  unsigned long itens = 0, resto = 0;
  unsigned char* dados = nullptr;
  Window achada = 0;
  // Asks for a single 32-bit item of type WINDOW. A missing property or one of another type yields
  // no items, and the result stays 0. Xlib returns format-32 data as an array of long, whatever
  // the size of long, hence the cast.
  if (XGetWindowProperty(tela, origem, XInternAtom(tela, propriedade, False), 0, 1, False,
                         XA_WINDOW, &tipo, &formato, &itens, &resto, &dados) == Success &&
      dados != nullptr && formato == 32 && itens == 1) {
    achada = static_cast<Window>(reinterpret_cast<long*>(dados)[0]);
  }
  if (dados != nullptr) XFree(dados);
  return achada;
}

// Whether an EWMH window manager runs on the display (_NET_SUPPORTING_WM_CHECK
// on the root names a window that names itself).
bool xlGerenciadorEm(Display* tela) {
  const char* verificacao = "_NET_SUPPORTING_WM_CHECK";
  const Window filha = xnJanelaNaPropriedade(tela, DefaultRootWindow(tela), verificacao);
  return filha != 0 && xnJanelaNaPropriedade(tela, filha, verificacao) == filha;
}

// The window the window manager says is active (_NET_ACTIVE_WINDOW on the
// root), 0 for none.
Window xnJanelaAtivaEm(Display* tela) {
  return xnJanelaNaPropriedade(tela, DefaultRootWindow(tela), "_NET_ACTIVE_WINDOW");
}

}  // namespace

std::vector<JanelaX> xoJanelasPorTitulo(const std::string& titulo) {
  Display* tela = XOpenDisplay(nullptr);
  if (tela == nullptr) return {};
  const std::vector<Window> achadas = xoMapeadas(tela, titulo);
  XCloseDisplay(tela);
  return {achadas.begin(), achadas.end()};
}

// True means a window was found and the requests were sent; it does not prove that the focus
// arrived, since the wait for the window manager may run out.
bool xlFocarJanelaPorTitulo(const std::string& titulo) {
  Display* tela = XOpenDisplay(nullptr);
  if (tela == nullptr) return false;
  const std::vector<Window> achadas = xoMapeadas(tela, titulo);
  bool ok = false;
  if (!achadas.empty()) {
    XWindowAttributes atributos;
    XGetWindowAttributes(tela, achadas.front(), &atributos);
    XRaiseWindow(tela, achadas.front());
    // With no source window the pointer moves unconditionally, to a point relative to the target:
    // a 400x300 window gets it at (200,150).
    XWarpPointer(tela, None, achadas.front(), 0, 0, 0, 0, atributos.width / 2,
                 atributos.height / 2);
    if (xlGerenciadorEm(tela)) {
      // A window manager gives the focus itself, as a taskbar asks it to
      // (source 2): a focus set behind its back is lost when it frames the
      // window (mutter 48 then focuses nothing).
      XEvent pedido{};
      pedido.xclient.type = ClientMessage;
      pedido.xclient.window = achadas.front();
      pedido.xclient.message_type = XInternAtom(tela, "_NET_ACTIVE_WINDOW", False);
      pedido.xclient.format = 32;
      pedido.xclient.data.l[0] = 2;
      pedido.xclient.data.l[1] = CurrentTime;
      // Goes to the root with the substructure masks because that is where a window manager
      // listens for such requests.
      XSendEvent(tela, DefaultRootWindow(tela), False,
                 SubstructureRedirectMask | SubstructureNotifyMask, &pedido);
      XSync(tela, False);
      // It comes a moment later (later still on a busy machine): keys typed
      // before it would go elsewhere.
      xlEsperarAte([&] { return xnJanelaAtivaEm(tela) == achadas.front(); }, std::chrono::seconds(5));
    } else {
      // The server refuses focus on a window that is not viewable, which xoMapeadas has already
      // filtered out. If the window later disappears, the focus reverts to the pointer root.
      XSetInputFocus(tela, achadas.front(), RevertToPointerRoot, CurrentTime);
    }
    XSync(tela, False);
    ok = true;
  }
  XCloseDisplay(tela);
  return ok;
}

// Presses Enter again in each round until no viewable window has the title, so a key lost before
// the focus settled is made up for, and several windows with one title are confirmed in turn. It
// is true at once when there is none to begin with. The limit is checked only between rounds, so a
// call can outlast it by the waits of one round.
bool xlConfirmarComEnter(const std::string& titulo, std::chrono::milliseconds limite) {
  const auto fim = std::chrono::steady_clock::now() + limite;
  while (!xoJanelasPorTitulo(titulo).empty()) {
    if (std::chrono::steady_clock::now() > fim) return false;
    if (xlFocarJanelaPorTitulo(titulo)) {
      xBombearDurante(std::chrono::milliseconds(300));  // the focus reaches its default button
      xlDigitar("\n");
    }
    xlEsperarAte([&] { return xoJanelasPorTitulo(titulo).empty(); }, std::chrono::seconds(5));
  }
  return true;
}

bool xlDigitar(const std::string& texto) {
  // The whole text is checked before the first key, so an unsupported character leaves nothing
  // half typed.
  for (char c : texto) {
    const bool aceito = (c >= ' ' && c <= '~') || c == '\t' || c == '\n';
    if (!aceito) return false;
  }
  Display* tela = XOpenDisplay(nullptr);
  if (tela == nullptr) return false;
  const KeyCode shift = XKeysymToKeycode(tela, XK_Shift_L);
  for (char c : texto) {
    // Printable ASCII characters are their own keysyms.
    KeySym simbolo = static_cast<unsigned char>(c);
    if (c == '\t') simbolo = XK_Tab;
    if (c == '\n') simbolo = XK_Return;
    const KeyCode tecla = XKeysymToKeycode(tela, simbolo);
    // The current keyboard map has no key for this symbol; the characters before it have already
    // been sent.
    if (tecla == 0) {
      XCloseDisplay(tela);
      return false;
    }
    // Shifted when the key gives the symbol on its second level (capitals,
    // "_", "?"...).
    const bool comShift = XkbKeycodeToKeysym(tela, tecla, 0, 0) != simbolo &&
                          XkbKeycodeToKeysym(tela, tecla, 0, 1) == simbolo;
    if (comShift) XTestFakeKeyEvent(tela, shift, True, CurrentTime);
    // XTest events enter the server like real input and go to whichever window has the focus, so
    // the target must be focused beforehand.
    XTestFakeKeyEvent(tela, tecla, True, CurrentTime);
    XTestFakeKeyEvent(tela, tecla, False, CurrentTime);
    if (comShift) XTestFakeKeyEvent(tela, shift, False, CurrentTime);
    XSync(tela, False);
  }
  XCloseDisplay(tela);
  return true;
}

// Asks rather than forces: the program receives the same message a title bar's close button leads
// to and may still refuse or show a question. True means a window was asked, not that it has
// closed.
bool xlPedirFechamento(const std::string& titulo) {
  Display* tela = XOpenDisplay(nullptr);
  if (tela == nullptr) return false;
  const std::vector<Window> achadas = xoMapeadas(tela, titulo);
  if (!achadas.empty()) {
    XEvent evento{};
    evento.xclient.type = ClientMessage;
    evento.xclient.window = achadas.front();
    evento.xclient.message_type = XInternAtom(tela, "WM_PROTOCOLS", False);
    evento.xclient.format = 32;
    evento.xclient.data.l[0] = static_cast<long>(XInternAtom(tela, "WM_DELETE_WINDOW", False));
    evento.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the message to the client that created the
    // window.
    XSendEvent(tela, achadas.front(), False, NoEventMask, &evento);
    XSync(tela, False);
  }
  XCloseDisplay(tela);
  return !achadas.empty();
}

bool xlBandejaNoDisplay() {
  Display* tela = XOpenDisplay(nullptr);
  if (tela == nullptr) return false;
  // The tray host owns one selection per screen, for example _NET_SYSTEM_TRAY_S0 on screen 0; an
  // owner means a tray is present.
  const std::string nome = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(tela));
  const bool ha = XGetSelectionOwner(tela, XInternAtom(tela, nome.c_str(), False)) != None;
  XCloseDisplay(tela);
  return ha;
}

bool xlGerenciadorNoDisplay() {
  Display* tela = XOpenDisplay(nullptr);
  if (tela == nullptr) return false;
  const bool ha = xlGerenciadorEm(tela);
  XCloseDisplay(tela);
  return ha;
}

namespace {

// The first viewable window with _XEMBED_INFO under `janela`, any depth.
Window xnIconeEmbutido(Display* tela, Window janela, Atom xembed) {
  // Depth first: each child is tested before its own descendants, and the loop stops at the first
  // match. A child that is not viewable is skipped with its whole subtree, as nothing below it can
  // be seen.
  Window raiz = 0, pai = 0;
  Window* filhas = nullptr;
  unsigned int quantas = 0;
  if (!XQueryTree(tela, janela, &raiz, &pai, &filhas, &quantas)) return 0;
  Window achada = 0;
  for (unsigned int i = 0; i < quantas && achada == 0; ++i) {
    XWindowAttributes atributos;
    if (!XGetWindowAttributes(tela, filhas[i], &atributos) || atributos.map_state != IsViewable) {
      continue;
    }
    Atom tipo = None;
    int formato = 0;
    unsigned long itens = 0, resto = 0;
    unsigned char* dados = nullptr;
    if (XGetWindowProperty(tela, filhas[i], xembed, 0, 2, False, AnyPropertyType, &tipo, &formato,
                           &itens, &resto, &dados) == Success &&
        tipo != None) {
      achada = filhas[i];
    }
    if (dados != nullptr) XFree(dados);
    if (achada == 0) achada = xnIconeEmbutido(tela, filhas[i], xembed);
  }
  if (filhas != nullptr) XFree(filhas);
  return achada;
}

// Whether the pointer is over `janela` or one of its children (walking
// down from the root through the mapped windows under the pointer).
bool xlPonteiroSobre(Display* tela, Window raiz, Window janela) {
  // Each query names the child of the current window that contains the pointer, so the walk
  // follows the topmost windows down. Something covering `janela` diverts the path, and the walk
  // then ends without meeting it.
  Window atual = raiz;
  while (true) {
    Window raizPonteiro = 0, filha = 0;
    int xRaiz = 0, yRaiz = 0, x = 0, y = 0;
    unsigned int mascara = 0;
    if (!XQueryPointer(tela, atual, &raizPonteiro, &filha, &xRaiz, &yRaiz, &x, &y, &mascara) ||
        filha == None) {
      return false;
    }
    if (filha == janela) return true;
    atual = filha;
  }
}

}  // namespace

// Makes one attempt. False means no press was sent, either for want of an icon or because the
// pointer was not seen over it, so a caller can simply try again.
bool xlClicarIconeBandeja() {
  Display* tela = XOpenDisplay(nullptr);
  if (tela == nullptr) return false;
  const Window raiz = DefaultRootWindow(tela);
  const Window icone = xnIconeEmbutido(tela, raiz, XInternAtom(tela, "_XEMBED_INFO", False));
  XWindowAttributes atributos;
  int x = 0, y = 0;
  Window filha = 0;
  const bool achou = icone != 0 && XGetWindowAttributes(tela, icone, &atributos) &&
                     XTranslateCoordinates(tela, icone, raiz, atributos.width / 2,
                                           atributos.height / 2, &x, &y, &filha);
  // The tray host lays its icons out a moment after it embeds one (and may
  // move its own window as it grows): the press is sent only once the
  // pointer is seen over the icon, or it may land beside it.
  bool sobre = false;
  if (achou) {
    XTestFakeMotionEvent(tela, DefaultScreen(tela), x, y, CurrentTime);
    XSync(tela, False);
    sobre = xlPonteiroSobre(tela, raiz, icone);
  }
  if (sobre) {
    XTestFakeButtonEvent(tela, 1, True, CurrentTime);
    XTestFakeButtonEvent(tela, 1, False, CurrentTime);
    XSync(tela, False);
  }
  XCloseDisplay(tela);
  return sobre;
}

JanelaX xnJanelaX(wxTopLevelWindow& janela) {
  GtkWidget* widget = janela.GetHandle();
  if (widget == nullptr) return 0;
  // Realizing creates the underlying window without showing it, so a window that has not been
  // shown yet also has an id. The result is 0 when GDK is not running on X11.
  gtk_widget_realize(widget);
  GdkWindow* gdk = gtk_widget_get_window(widget);
  return gdk != nullptr && GDK_IS_X11_WINDOW(gdk) ? GDK_WINDOW_XID(gdk) : 0;
}

// True only when the property was read whole and splits exactly into images, each a width, a
// height and width * height pixels. `maior` receives the largest width, and can keep the width of
// an earlier good image when a later one makes the result false.
bool xlJanelaTemIcone(JanelaX janela, int& maior) {
  maior = 0;
  Display* tela = XOpenDisplay(nullptr);
  if (tela == nullptr) return false;
  Atom tipo = None;
  int formato = 0;
  unsigned long itens = 0, resto = 0;
  unsigned char* dados = nullptr;
  bool completo = false;
  if (XGetWindowProperty(tela, janela, XInternAtom(tela, "_NET_WM_ICON", False), 0, 1 << 20, False,
                         XA_CARDINAL, &tipo, &formato, &itens, &resto, &dados) == Success &&
      dados != nullptr && formato == 32 && resto == 0) {
    // Xlib hands format-32 items over as longs.
    const long* valores = reinterpret_cast<const long*>(dados);
    unsigned long i = 0;
    completo = itens > 0;
    while (i < itens && completo) {
      // Fewer than two items cannot hold a width and height; leaving here also keeps the unsigned
      // subtraction of 2 below from wrapping.
      if (itens - i < 2) {
        completo = false;
        break;
      }
      const long largura = valores[i], altura = valores[i + 1];
      if (largura <= 0 || altura <= 0 ||
          static_cast<unsigned long>(largura * altura) > itens - i - 2) {
        completo = false;
        break;
      }
      maior = std::max(maior, static_cast<int>(largura));
      // With a 16x16 and a 48x48 icon there are 258 + 2306 = 2564 items: i goes 0, 258, 2564, and
      // the loop ends exactly at the end.
      i += 2 + static_cast<unsigned long>(largura * altura);
    }
  }
  if (dados != nullptr) XFree(dados);
  XCloseDisplay(tela);
  return completo;
}

bool xlPedeInicioMinimizado(JanelaX janela) {
  Display* tela = XOpenDisplay(nullptr);
  if (tela == nullptr) return false;
  XWMHints* dicas = XGetWMHints(tela, janela);
  const bool minimizado =
      dicas != nullptr && (dicas->flags & StateHint) != 0 && dicas->initial_state == IconicState;
  if (dicas != nullptr) XFree(dicas);
  XCloseDisplay(tela);
  return minimizado;
}

bool xlJanelaMapeada(JanelaX janela) {
  Display* tela = XOpenDisplay(nullptr);
  if (tela == nullptr) return false;
  XWindowAttributes atributos;
  const bool mapeada =
      XGetWindowAttributes(tela, janela, &atributos) && atributos.map_state == IsViewable;
  XCloseDisplay(tela);
  return mapeada;
}

bool xlMinimizar(JanelaX janela) {
  Display* tela = XOpenDisplay(nullptr);
  if (tela == nullptr) return false;
  // Sends the root a request that the window manager carries out later, so success here means only
  // that it was sent; EspiaMinimizacao counts these same requests.
  const bool ok = XIconifyWindow(tela, janela, DefaultScreen(tela)) != 0;
  XSync(tela, False);
  XCloseDisplay(tela);
  return ok;
}

// Reads the state the window manager recorded on the window: 1 is normal, 3 iconic. The property's
// type is the WM_STATE atom itself, which is why the atom is passed twice. -1 stands for an unset
// property and also for a display that could not be opened.
long xnEstadoWm(JanelaX janela) {
  Display* tela = XOpenDisplay(nullptr);
  if (tela == nullptr) return -1;
  const Atom wmState = XInternAtom(tela, "WM_STATE", False);
  Atom tipo = None;
  int formato = 0;
  unsigned long itens = 0, resto = 0;
  unsigned char* dados = nullptr;
  long estado = -1;
  if (XGetWindowProperty(tela, janela, wmState, 0, 2, False, wmState, &tipo, &formato, &itens,
                         &resto, &dados) == Success &&
      dados != nullptr && formato == 32 && itens >= 1) {
    estado = reinterpret_cast<long*>(dados)[0];
  }
  if (dados != nullptr) XFree(dados);
  XCloseDisplay(tela);
  return estado;
}

// 0 means no active window or a display that could not be opened.
JanelaX xnJanelaAtiva() {
  Display* tela = XOpenDisplay(nullptr);
  if (tela == nullptr) return 0;
  const JanelaX ativa = xnJanelaAtivaEm(tela);
  XCloseDisplay(tela);
  return ativa;
}

EspiaPedidosJanela::EspiaPedidosJanela(const char* tipoMensagem, long primeiroValor)
    : tipo(tipoMensagem), dado0(primeiroValor) {
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) return;
  // Messages sent to the root with the substructure masks reach each client that selected them
  // there, so this one sees requests without taking them from the window manager.
  XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
  // The server has registered the selection by the time the constructor returns; requests made
  // before that are not counted.
  XSync(d, False);
  tela = d;
}

EspiaPedidosJanela::~EspiaPedidosJanela() {
  if (tela != nullptr) XCloseDisplay(static_cast<Display*>(tela));
}

// Moves the waiting events into `pedidas`, which keeps every matching request since construction,
// so asking about one window does not lose those of another and repeated calls give running
// totals. A `dado0` of -1 accepts any first value. Without a connection the count is 0.
int EspiaPedidosJanela::xnPedidos(JanelaX janela) {
  auto* d = static_cast<Display*>(tela);
  if (d == nullptr) return 0;
  const Atom atomo = XInternAtom(d, tipo.c_str(), False);
  // Brings in the events the server has already produced, so a request it has handled is in the
  // queue before the loop looks.
  XSync(d, False);
  while (XPending(d) > 0) {
    XEvent evento;
    XNextEvent(d, &evento);
    if (evento.type == ClientMessage && evento.xclient.message_type == atomo &&
        (dado0 == -1 || evento.xclient.data.l[0] == dado0)) {
      pedidas.push_back(evento.xclient.window);
    }
  }
  return static_cast<int>(std::count(pedidas.begin(), pedidas.end(), janela));
}

EspiaMinimizacao::EspiaMinimizacao() : EspiaPedidosJanela("WM_CHANGE_STATE", IconicState) {}

}  // namespace vantor::testes
