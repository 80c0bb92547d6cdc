#include "testes/comum/gui/JanelasX11.h"

#include "app/TituloJanelaX11.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace vantor::testes {

namespace {

void xProcurar(Display* tela, Window janela, int nivel, const std::string& titulo,
               std::vector<Window>& achadas) {
  Window raiz = 0, pai = 0;
  Window* filhas = nullptr;
  unsigned int quantas = 0;
  if (!XQueryTree(tela, janela, &raiz, &pai, &filhas, &quantas)) return;
  for (unsigned int i = 0; i < quantas; ++i) {
    XWindowAttributes atributos;
    if (!XGetWindowAttributes(tela, filhas[i], &atributos)) continue;
    if (atributos.map_state == IsViewable && xaTituloJanelaX11(tela, filhas[i]) == titulo) {
      achadas.push_back(filhas[i]);
    } else if (nivel < 2) {
      xProcurar(tela, filhas[i], nivel + 1, titulo, achadas);
    }
  }
  if (filhas != nullptr) XFree(filhas);
}

}  // namespace

std::vector<JanelaX> xoJanelasPorTitulo(const std::string& titulo) {
  std::vector<Window> achadas;
  Display* tela = XOpenDisplay(nullptr);
  if (tela == nullptr) return achadas;
  xProcurar(tela, DefaultRootWindow(tela), 1, titulo, achadas);
  XCloseDisplay(tela);
  return {achadas.begin(), achadas.end()};
}

bool xlFocarJanelaPorTitulo(const std::string& titulo) {
  Display* tela = XOpenDisplay(nullptr);
  if (tela == nullptr) return false;
  std::vector<Window> achadas;
  xProcurar(tela, DefaultRootWindow(tela), 1, titulo, achadas);
  bool ok = false;
  if (!achadas.empty()) {
    XWindowAttributes atributos;
    XGetWindowAttributes(tela, achadas.front(), &atributos);
    XRaiseWindow(tela, achadas.front());
    XWarpPointer(tela, None, achadas.front(), 0, 0, 0, 0, atributos.width / 2,
                 atributos.height / 2);
    XSetInputFocus(tela, achadas.front(), RevertToPointerRoot, CurrentTime);
    XSync(tela, False);
    ok = true;
  }
  XCloseDisplay(tela);
  return ok;
}

bool xlDigitar(const std::string& texto) {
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
    if (tecla == 0) {
      XCloseDisplay(tela);
      return false;
    }
    // Shifted when the key gives the symbol on its second level (capitals,
    // "_", "?"...).
    const bool comShift = XkbKeycodeToKeysym(tela, tecla, 0, 0) != simbolo &&
                          XkbKeycodeToKeysym(tela, tecla, 0, 1) == simbolo;
    if (comShift) XTestFakeKeyEvent(tela, shift, True, CurrentTime);
    XTestFakeKeyEvent(tela, tecla, True, CurrentTime);
    XTestFakeKeyEvent(tela, tecla, False, CurrentTime);
    if (comShift) XTestFakeKeyEvent(tela, shift, False, CurrentTime);
    XSync(tela, False);
  }
  XCloseDisplay(tela);
  return true;
}

bool xlPedirFechamento(const std::string& titulo) {
  Display* tela = XOpenDisplay(nullptr);
  if (tela == nullptr) return false;
  std::vector<Window> achadas;
  xProcurar(tela, DefaultRootWindow(tela), 1, titulo, achadas);
  if (!achadas.empty()) {
    XEvent evento{};
    evento.xclient.type = ClientMessage;
    evento.xclient.window = achadas.front();
    evento.xclient.message_type = XInternAtom(tela, "WM_PROTOCOLS", False);
    evento.xclient.format = 32;
    evento.xclient.data.l[0] = static_cast<long>(XInternAtom(tela, "WM_DELETE_WINDOW", False));
    evento.xclient.data.l[1] = CurrentTime;
    XSendEvent(tela, achadas.front(), False, NoEventMask, &evento);
    XSync(tela, False);
  }
  XCloseDisplay(tela);
  return !achadas.empty();
}

bool xlBandejaNoDisplay() {
  Display* tela = XOpenDisplay(nullptr);
  if (tela == nullptr) return false;
  const std::string nome = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(tela));
  const bool ha = XGetSelectionOwner(tela, XInternAtom(tela, nome.c_str(), False)) != None;
  XCloseDisplay(tela);
  return ha;
}

}  // namespace vantor::testes
