/*
 * Draws the scene from a single thread that owns the X connection, while callers only change
 * fields under the mutex. Each turn of the loop serves a pending mark first, then a text step if
 * one is due, then sleeps briefly. One condition variable works both ways: it wakes the thread for
 * a request and the caller once that request is drawn.
 */
#include "testes/tela/rtc/bancada/CenaBancada.h"

#include "testes/tela/rtc/bancada/MedidasBancada.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>

namespace vantor::bancada {

CenaBancada::CenaBancada(const std::string& nome) : thread([this, nome] { xRodar(nome); }) {}

CenaBancada::~CenaBancada() {
  // Atomic, so it is set without the mutex; the loop's 2 ms timed wait bounds how late it is
  // noticed.
  parar = true;
  feito.notify_all();
  thread.join();
}

void CenaBancada::xRolar(bool r) {
  std::lock_guard<std::mutex> t(mutex);
  rolar = r;
}

void CenaBancada::xMarcar(unsigned c, int l, int a) {
  std::unique_lock<std::mutex> t(mutex);
  cor = c;
  larguraMarca = l;
  alturaMarca = a;
  pedido = true;
  feito.notify_all();
  // Waiting releases the mutex, which the drawing thread needs to serve the request.
  feito.wait(t, [this] { return !pedido || parar.load(); });
}

void CenaBancada::xRodar(const std::string& nome) {
  Display* d = XOpenDisplay(nome.c_str());
  if (!d) return;
  const int tela = DefaultScreen(d);
  XSetWindowAttributes a{};
  // Keeps a window manager from moving, resizing or decorating the windows.
  a.override_redirect = True;
  a.background_pixel = WhitePixel(d, tela);
  Window texto = XCreateWindow(d, DefaultRootWindow(d), 0, 0, kLargura, kAltura, 0, CopyFromParent,
                               InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
  XMapRaised(d, texto);
  // The mark is a window of its own above the text: redrawing the text
  // never touches it.
  Window marca =
      XCreateWindow(d, DefaultRootWindow(d), kPontoX - 1, kPontoY - 1, 2, 2, 0, CopyFromParent,
                    InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
  GC gc = XCreateGC(d, texto, 0, nullptr);
  XSetForeground(d, gc, BlackPixel(d, tela));
  const std::string linha =
      "O atendente vê a tela e ajuda a configurar o sistema: cadastro, relatórios, backup, "
      "0123456789 ";
  auto proximo = std::chrono::steady_clock::now();
  for (int passo = 0; !parar;) {
    std::unique_lock<std::mutex> t(mutex);
    if (pedido) {
      // X rejects windows of zero size, so the mark never gets smaller than 2 × 2.
      const int l = std::max(larguraMarca, 2), al = std::max(alturaMarca, 2);
      XSetWindowBackground(d, marca, cor);
      XMoveResizeWindow(d, marca, kPontoX - l / 2, kPontoY - al / 2, static_cast<unsigned>(l),
                        static_cast<unsigned>(al));
      XMapRaised(d, marca);
      // A new background shows only once the window is cleared.
      XClearWindow(d, marca);
      // Waits for the server to process the requests; `pedido` must be cleared after this, or the
      // caller would return too early.
      XSync(d, False);
      pedido = false;
      feito.notify_all();
    }
    if (rolar && std::chrono::steady_clock::now() >= proximo) {
      ++passo;
      XClearWindow(d, texto);
      // The first baseline cycles within one 16-pixel line: step 1 gives 11, step 5 gives -1, step
      // 6 gives 12.
      for (int y = 14 - (passo * 3) % 16; y < kAltura; y += 16) {
        // Varies the starting character by row and every five steps. At y = -1 the division
        // truncates to 0, so the offset is never negative.
        const int n = (y / 16 + passo / 5) % static_cast<int>(linha.size());
        const std::string s = linha.substr(static_cast<std::size_t>(n)) + linha + linha;
        XDrawString(d, texto, gc, 4, y, s.c_str(),
                    static_cast<int>(std::min<std::size_t>(s.size(), 300)));
      }
      XSync(d, False);
      proximo += std::chrono::milliseconds(1000 / kQps);
      // After a delay the schedule restarts from now instead of drawing the missed steps in a
      // burst.
      if (proximo < std::chrono::steady_clock::now()) proximo = std::chrono::steady_clock::now();
    }
    // Woken at once for a mark; otherwise in time for the next text step.
    feito.wait_for(t, std::chrono::milliseconds(2), [this] { return pedido || parar.load(); });
  }
  XFreeGC(d, gc);
  // Closing the connection also destroys both windows.
  XCloseDisplay(d);
}

}  // namespace vantor::bancada
