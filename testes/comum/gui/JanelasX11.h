#pragma once

// Top-level X windows seen from outside a program, for tests that drive a
// native box (whose toolkit object the test cannot reach) or another process.

#include <chrono>
#include <string>
#include <vector>

class wxTopLevelWindow;

namespace vantor::testes {

// An X window id (Xlib's Window), without pulling Xlib's macros (None,
// Status...) into every test.
using JanelaX = unsigned long;

// The mapped (viewable) top-level windows whose title (_NET_WM_NAME, else
// WM_NAME) is exactly the text, at any depth under the root (without a
// window manager, or below its frames however deep), top-most first.
std::vector<JanelaX> xoJanelasPorTitulo(const std::string& titulo);
// Gives the first such window the keyboard focus and puts the pointer on it,
// so that keys and clicks of wxUIActionSimulator reach it: set directly on a
// display without a window manager, asked of the window manager where one
// runs (and waited for, up to 5 s, until it names the window active). False
// when none is mapped.
bool xlFocarJanelaPorTitulo(const std::string& titulo);
// Types the text through XTest into whatever holds the keyboard focus on the
// display: printable ASCII (shifted where the key map has it on the second
// level), "\t" (Tab) and "\n" (Return). False for any other character
// (nothing is typed then).
bool xlDigitar(const std::string& texto);
// Answers the native box with that title with Enter (its default button):
// focuses it and types Enter, again every few seconds while it stays (a busy
// program's toolkit may not take the first one), pumping the test's own
// toolkit meanwhile. False when it is still there at the limit.
bool xlConfirmarComEnter(const std::string& titulo,
                         std::chrono::milliseconds limite = std::chrono::seconds(60));
// Asks the first such window to close, as a window manager's close box does
// (WM_DELETE_WINDOW). False when none is mapped.
bool xlPedirFechamento(const std::string& titulo);
// Whether a notification-area host owns the display's tray selection.
bool xlBandejaNoDisplay();
// Whether an EWMH window manager runs on the display (_NET_SUPPORTING_WM_CHECK
// on the root names a window that names itself).
bool xlGerenciadorNoDisplay();
// Left click (XTest: the pointer moves there) in the middle of the first
// icon embedded in the notification area (a window with _XEMBED_INFO, at
// any depth). False, with nothing pressed, when none is shown or the pointer
// is not over it once moved (the tray host was still placing it).
bool xlClicarIconeBandeja();

// The X window of a toolkit window (realised if it was not yet).
JanelaX xnJanelaX(wxTopLevelWindow& janela);
// Whether the X window carries a picture for window lists (_NET_WM_ICON):
// one or more complete width × height ARGB images. `maior` gets the widest.
bool xlJanelaTemIcone(JanelaX janela, int& maior);
// Whether the window asks to be shown minimised (WM_HINTS initial state).
bool xlPedeInicioMinimizado(JanelaX janela);
// Whether the window is mapped on the display.
bool xlJanelaMapeada(JanelaX janela);
// Asks the window manager to minimise the window, as a title bar's button
// does (ICCCM WM_CHANGE_STATE, iconic). False without a display.
bool xlMinimizar(JanelaX janela);
// The window's ICCCM WM_STATE, which the window manager keeps: 1 normal,
// 3 minimised; -1 when it has none.
long xnEstadoWm(JanelaX janela);
// The window the window manager calls active (_NET_ACTIVE_WINDOW on the
// root); 0 when none.
JanelaX xnJanelaAtiva();

// The requests about windows sent to the root as client messages of one
// type (what a window manager would get), from the construction on. Works
// without a window manager on the display.
class EspiaPedidosJanela {
 public:
  // `tipo`: the message's atom; only messages whose first value is `dado0`,
  // or any with -1.
  EspiaPedidosJanela(const char* tipo, long dado0);
  ~EspiaPedidosJanela();
  EspiaPedidosJanela(const EspiaPedidosJanela&) = delete;
  EspiaPedidosJanela& operator=(const EspiaPedidosJanela&) = delete;
  // How many requests for that window arrived so far.
  int xnPedidos(JanelaX janela);

 private:
  void* tela = nullptr;
  std::string tipo;
  long dado0 = -1;
  std::vector<JanelaX> pedidas;
};

// The requests to minimise a window (ICCCM WM_CHANGE_STATE, iconic).
class EspiaMinimizacao : public EspiaPedidosJanela {
 public:
  EspiaMinimizacao();
};

// The requests to activate a window (EWMH _NET_ACTIVE_WINDOW).
class EspiaAtivacao : public EspiaPedidosJanela {
 public:
  EspiaAtivacao() : EspiaPedidosJanela("_NET_ACTIVE_WINDOW", -1) {}
};

}  // namespace vantor::testes
