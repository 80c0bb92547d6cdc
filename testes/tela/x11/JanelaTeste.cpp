/*
 * Drives a real X window over a connection of its own, so that its requests and events stay apart
 * from those of the code under test. The constructor returns only after waiting for the window to
 * be mapped and asking for the focus, with the event list emptied. Painting and pointer changes
 * end in XSync, so the server has handled them when the call returns. Events gather in one list,
 * which only the waiting method fills and which callers may clear between steps.
 */
#include "JanelaTeste.h"

#include <X11/Xutil.h>
#include <poll.h>

#include <chrono>
#include <cstdlib>

namespace vantor {

JanelaTeste::JanelaTeste(const std::string& nome, int x, int y, int l, int a)
    : largura(l), altura(a) {
  display = XOpenDisplay(nome.c_str());
  if (!display) std::abort();
  XSetWindowAttributes atributos{};
  // Keeps a window manager from moving, framing or restacking the window, so the requested
  // coordinates hold.
  atributos.override_redirect = True;
  atributos.background_pixel = BlackPixel(display, DefaultScreen(display));
  atributos.event_mask = ExposureMask | StructureNotifyMask | KeyPressMask | KeyReleaseMask |
                         ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
  janela = XCreateWindow(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(l),
                         static_cast<unsigned>(a), 0, CopyFromParent, InputOutput, CopyFromParent,
                         CWOverrideRedirect | CWBackPixel | CWEventMask, &atributos);
  XMapRaised(display, janela);
  // The focus may only go to a viewable window; asked for earlier, the server would answer
  // BadMatch.
  xlEsperar([](const std::vector<XEvent>& ev) {
    for (const XEvent& e : ev) {
      if (e.type == MapNotify) return true;
    }
    return false;
  });
  XSetInputFocus(display, janela, RevertToParent, CurrentTime);
  XSync(display, False);
  eventos.clear();
}

JanelaTeste::~JanelaTeste() {
  XDestroyWindow(display, janela);
  XCloseDisplay(display);
}

void JanelaTeste::xPintar(const std::function<uint32_t(int, int)>& cor) {
  const int tela = DefaultScreen(display);
  XImage* img = XCreateImage(
      display, DefaultVisual(display, tela), static_cast<unsigned>(DefaultDepth(display, tela)),
      ZPixmap, 0, nullptr, static_cast<unsigned>(largura), static_cast<unsigned>(altura), 32, 0);
  // Taken from malloc because XDestroyImage frees it along with the image. Rows are sized by
  // bytes_per_line, which includes their padding.
  img->data =
      static_cast<char*>(std::malloc(static_cast<std::size_t>(img->bytes_per_line) * altura));
  for (int y = 0; y < altura; ++y) {
    for (int x = 0; x < largura; ++x) XPutPixel(img, x, y, cor(x, y));
  }
  // As the background: the server repaints it whenever a part is uncovered.
  Pixmap fundo =
      XCreatePixmap(display, janela, static_cast<unsigned>(largura), static_cast<unsigned>(altura),
                    static_cast<unsigned>(DefaultDepth(display, tela)));
  XPutImage(display, fundo, DefaultGC(display, tela), img, 0, 0, 0, 0,
            static_cast<unsigned>(largura), static_cast<unsigned>(altura));
  XDestroyImage(img);
  // The server keeps the pixmap's contents while the window uses them, so the id can be freed at
  // once. A new background does not show by itself: XClearWindow draws it.
  XSetWindowBackgroundPixmap(display, janela, fundo);
  XFreePixmap(display, fundo);
  XClearWindow(display, janela);
  XSync(display, False);
}

void JanelaTeste::xCursorVermelho() {
  const char bits[8] = {'\xff', '\xff', '\xff', '\xff', '\xff', '\xff', '\xff', '\xff'};
  // One bitmap serves as shape and mask: with every bit set, all 64 pixels are opaque and take the
  // foreground red, and the black is never seen.
  Pixmap p = XCreateBitmapFromData(display, janela, bits, 8, 8);
  XColor vermelho{}, preto{};
  vermelho.red = 65535;
  vermelho.flags = preto.flags = DoRed | DoGreen | DoBlue;
  Cursor c = XCreatePixmapCursor(display, p, p, &vermelho, &preto, 0, 0);
  XDefineCursor(display, janela, c);
  XFreePixmap(display, p);
  XFreeCursor(display, c);
  XSync(display, False);
}

// The condition is tested before anything is read and sees the whole list, so events left from
// earlier calls can satisfy it at once.
bool JanelaTeste::xlEsperar(const std::function<bool(const std::vector<XEvent>&)>& pronto) {
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  XFlush(display);
  while (!pronto(eventos)) {
    if (std::chrono::steady_clock::now() > limite) return false;
    // Events may already sit in Xlib's queue, where poll would not see them, so XPending is asked
    // first. The 50 ms limit brings the loop back to check the deadline.
    if (!XPending(display)) {
      pollfd p{ConnectionNumber(display), POLLIN, 0};
      poll(&p, 1, 50);
      continue;
    }
    XEvent e;
    XNextEvent(display, &e);
    if (e.type == MappingNotify) XRefreshKeyboardMapping(&e.xmapping);
    eventos.push_back(e);
  }
  return true;
}

}  // namespace vantor
