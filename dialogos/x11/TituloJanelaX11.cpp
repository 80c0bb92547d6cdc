/*
 * Reads a window's title from _NET_WM_NAME and falls back to XFetchName when that yields nothing.
 */
#include "dialogos/x11/TituloJanelaX11.h"

#include <X11/Xatom.h>

namespace vantor {

std::string xaTituloJanelaX11(Display* tela, Window janela) {
  const Atom nomeNet = XInternAtom(tela, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(tela, "UTF8_STRING", False);
  Atom tipo = None;
  int formato = 0;
  unsigned long itens = 0, resto = 0;
  unsigned char* dados = nullptr;
  std::string titulo;
  if (XGetWindowProperty(tela, janela, nomeNet, 0, 1024, False, utf8, &tipo, &formato, &itens,
                         &resto, &dados) == Success &&
      dados != nullptr && tipo == utf8 && formato == 8) {
    // The request covers 1024 units of 32 bits, so a title over 4096 bytes comes back cut.
    titulo.assign(reinterpret_cast<char*>(dados), itens);
  }
  // Outside the branch above because a buffer can come back even when the type does not match.
  if (dados != nullptr) XFree(dados);
  if (!titulo.empty()) return titulo;
  char* nome = nullptr;
  if (XFetchName(tela, janela, &nome) && nome != nullptr) {
    titulo = nome;
    XFree(nome);
  }
  return titulo;
}

}  // namespace vantor
