/*
 * Does its one fill over a short-lived connection, so no X resource outlives the call.
 */
#include "PinturaRaizX11.h"

#include <X11/Xlib.h>

namespace vantor::testes {

bool xlPintarRaizX11(const std::string& display, std::uint32_t cor) {
  Display* d = XOpenDisplay(display.c_str());
  if (d == nullptr) return false;
  const int tela = DefaultScreen(d);
  const Window raiz = RootWindow(d, tela);
  GC gc = XCreateGC(d, raiz, 0, nullptr);
  XSetForeground(d, gc, cor);
  XFillRectangle(d, raiz, gc, 0, 0, static_cast<unsigned>(DisplayWidth(d, tela)),
                 static_cast<unsigned>(DisplayHeight(d, tela)));
  XFreeGC(d, gc);
  // Waits until the server has carried out the fill, so the caller can capture right away.
  XSync(d, False);
  XCloseDisplay(d);
  return true;
}

}  // namespace vantor::testes
