#include "dialogos/x11/JanelasPorTituloX11.h"

#include "dialogos/x11/TituloJanelaX11.h"

namespace vantor {

namespace {

int xnIgnorarErro(Display*, XErrorEvent*) { return 0; }

// Whether the window is embedded in another program's (XEmbed: an icon in the
// notification area, which GTK titles with the application's name).
bool xlEmbutida(Display* tela, Window janela, Atom xembed) {
  Atom tipo = 0;
  int formato = 0;
  unsigned long itens = 0, resto = 0;
  unsigned char* dados = nullptr;
  const bool tem = XGetWindowProperty(tela, janela, xembed, 0, 2, False, AnyPropertyType, &tipo,
                                      &formato, &itens, &resto, &dados) == Success &&
                   tipo != None;
  if (dados != nullptr) XFree(dados);
  return tem;
}

void xProcurar(Display* tela, Window pai, const std::string& titulo, Atom xembed,
               std::vector<Window>& achadas) {
  Window raiz = 0, avo = 0;
  Window* filhas = nullptr;
  unsigned int quantas = 0;
  if (!XQueryTree(tela, pai, &raiz, &avo, &filhas, &quantas)) return;
  for (unsigned int i = quantas; i-- > 0;) {  // top-most first
    const Window janela = filhas[i];
    XWindowAttributes atributos;
    if (!XGetWindowAttributes(tela, janela, &atributos)) continue;  // gone meanwhile
    if (!atributos.override_redirect && xaTituloJanelaX11(tela, janela) == titulo &&
        !xlEmbutida(tela, janela, xembed)) {
      achadas.push_back(janela);
    } else {
      xProcurar(tela, janela, titulo, xembed, achadas);
    }
  }
  if (filhas != nullptr) XFree(filhas);
}

}  // namespace

std::vector<Window> xoJanelasPorTituloX11(Display* tela, const std::string& titulo) {
  std::vector<Window> achadas;
  // A window that goes away during the search gives an X error, which Xlib's
  // own handler would end the process for: it is passed over.
  XSync(tela, False);
  const XErrorHandler anterior = XSetErrorHandler(xnIgnorarErro);
  xProcurar(tela, DefaultRootWindow(tela), titulo, XInternAtom(tela, "_XEMBED_INFO", False),
            achadas);
  XSync(tela, False);
  XSetErrorHandler(anterior);
  return achadas;
}

}  // namespace vantor
