#include "tela/x11/MudancasX11.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xfixes.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace vantor {

namespace {

// A pointer this near the region may have its picture over it.
constexpr int kMargemPonteiro = 64;

}  // namespace

bool MudancasX11::xlIniciar(ConexaoX11& c, int nx, int ny, int l, int a, bool ponteiro,
                            int lado) {
  xEncerrar();
  Display* d = c.xoDisplay();
  int evento, erroBase, maior = 1, menor = 1;
  if (!XDamageQueryExtension(d, &evento, &erroBase) || !XDamageQueryVersion(d, &maior, &menor))
    return false;
  const Window raiz = DefaultRootWindow(d);
  // One event when the root's damage stops being empty, none after it until
  // the damage is taken: a busy screen costs no stream of events.
  dano = XDamageCreate(d, raiz, XDamageReportNonEmpty);
  if (!c.xlSincronizar()) {
    dano = 0;
    return false;
  }
  conexao = &c;
  eventoDano = evento;
  x = nx;
  y = ny;
  largura = l;
  altura = a;
  danos.xDefinir(l, a, lado);

  int eventoFixes;
  if (XFixesQueryExtension(d, &eventoFixes, &erroBase)) {
    partes = XFixesCreateRegion(d, nullptr, 0);
    if (!c.xlSincronizar()) partes = 0;
  }
  if (!ponteiro || !partes) return true;
  XFixesSelectCursorInput(d, raiz, XFixesDisplayCursorNotifyMask);
  int opcode;
  bool movimentos = false;
  if (XQueryExtension(d, "XInputExtension", &opcode, &evento, &erroBase)) {
    int xiMaior = 2, xiMenor = 0;
    if (XIQueryVersion(d, &xiMaior, &xiMenor) == Success) {
      // Raw motion reaches the root window whoever holds a grab, and comes
      // for the attendant's injected moves (XTEST) as for the user's own.
      unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
      XISetMask(bits, XI_RawMotion);
      XIEventMask mascara{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
      XISelectEvents(d, raiz, &mascara, 1);
      movimentos = true;
    }
  }
  if (c.xlSincronizar()) {
    eventoXfixes = eventoFixes;
    if (movimentos) opcodeXi = opcode;
  }
  return true;
}

void MudancasX11::xEncerrar() {
  // The server frees the damage and the region with the connection, which
  // the capture closes right after.
  conexao = nullptr;
  dano = partes = 0;
  eventoXfixes = opcodeXi = -1;
  mudou = false;
  ponteiroX = ponteiroY = -1;
  serialCursor = 0;
}

void MudancasX11::xAntesDeLer(GradeMudancas& danificado) {
  if (!conexao) {
    danificado.xMarcarTudo();
    return;
  }
  Display* d = conexao->xoDisplay();
  // What was reported so far is drawn before the picture is read (the
  // server handles the requests in order).
  while (XPending(d) > 0) {
    XEvent e;
    XNextEvent(d, &e);
  }
  xlDanoNaRegiao();
  danificado = danos;
  danos.xLimpar();
  mudou = false;
}

void MudancasX11::xPonteiroDesenhado(int px, int py, unsigned long serial) {
  ponteiroX = px;
  ponteiroY = py;
  serialCursor = serial;
}

bool MudancasX11::xlAguardar(int limiteMs) {
  if (!conexao) return false;
  // Device pacing: poll on the X connection runs out on the kernel's monotonic clock.
  const auto prazo =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(limiteMs, 0));
  const int fd = ConnectionNumber(conexao->xoDisplay());
  while (!xlTratarEventos()) {
    const auto resta =
        std::chrono::ceil<std::chrono::milliseconds>(prazo - std::chrono::steady_clock::now());
    if (resta.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(resta.count())) < 0 && errno != EINTR) return false;
  }
  return true;
}

bool MudancasX11::xlTratarEventos() {
  Display* d = conexao->xoDisplay();
  bool danificado = false, moveu = false, forma = false;
  while (XPending(d) > 0) {
    XEvent e;
    XNextEvent(d, &e);
    if (e.type == eventoDano + XDamageNotify) {
      danificado = true;
    } else if (eventoXfixes >= 0 && e.type == eventoXfixes + XFixesCursorNotify) {
      const auto& cursor = reinterpret_cast<const XFixesCursorNotifyEvent&>(e);
      if (cursor.cursor_serial != serialCursor) forma = true;
    } else if (e.type == GenericEvent && e.xcookie.extension == opcodeXi) {
      moveu = true;
    }
  }
  // One look at the damage and one at the pointer for the whole batch.
  if (danificado && xlDanoNaRegiao()) mudou = true;
  if ((moveu || forma) && xlPonteiroMudou(forma)) mudou = true;
  return mudou;
}

bool MudancasX11::xlDanoNaRegiao() {
  Display* d = conexao->xoDisplay();
  if (!partes) {
    XDamageSubtract(d, dano, None, None);
    danos.xMarcarTudo();
    return true;
  }
  // Taken out, so that the next drawing reports again wherever it falls.
  XDamageSubtract(d, dano, None, partes);
  int n = 0;
  XRectangle* r = XFixesFetchRegion(d, partes, &n);
  bool dentro = false;
  for (int i = 0; r && i < n; ++i) {
    if (r[i].x < x + largura && r[i].x + r[i].width > x && r[i].y < y + altura &&
        r[i].y + r[i].height > y) {
      dentro = true;
      danos.xMarcar({r[i].x - x, r[i].y - y, r[i].width, r[i].height});
    }
  }
  if (r) XFree(r);
  return dentro;
}

bool MudancasX11::xlPonteiroMudou(bool novaForma) {
  Display* d = conexao->xoDisplay();
  Window raiz, filho;
  int px, py, jx, jy;
  unsigned botoes;
  if (!XQueryPointer(d, DefaultRootWindow(d), &raiz, &filho, &px, &py, &jx, &jy, &botoes))
    return false;  // on another screen
  auto perto = [this](int qx, int qy) {
    return qx >= x - kMargemPonteiro && qx < x + largura + kMargemPonteiro &&
           qy >= y - kMargemPonteiro && qy < y + altura + kMargemPonteiro;
  };
  if (!novaForma && px == ponteiroX && py == ponteiroY) return false;
  return perto(px, py) || perto(ponteiroX, ponteiroY);
}

}  // namespace vantor
