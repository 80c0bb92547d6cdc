#pragma once

// The headless Wayland desktops of the tests, as the tests see them: GNOME
// (scripts/wayland-testes.sh) and KDE Plasma (scripts/kde-testes.sh). The
// variables scripts/testar.sh exports, a wait until a desktop is ready, and
// programs started on it (a native target window, the answer to GNOME's
// consent dialog).

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "testes/comum/Espera.h"

namespace vantor::testes {

// The desktops, by the name tests are parametrised with.
inline constexpr const char* kBancadaGnome = "gnome";
inline constexpr const char* kBancadaKde = "kde";

struct BancadaWayland {
  // Which desktop (set before the wait): kBancadaGnome, whose variables are
  // SUPORTE_WAYLAND_*, or kBancadaKde, whose are SUPORTE_KDE_*.
  std::string qual = kBancadaGnome;
  std::string barramento;  // SUPORTE_WAYLAND_DBUS
  std::string wayland;     // SUPORTE_WAYLAND_DISPLAY
  std::string runtime;     // SUPORTE_WAYLAND_RUNTIME
  std::string x11;         // SUPORTE_WAYLAND_X11, else what the desktop wrote
  std::string xauthority;  // XWayland's authority file ("" without one)
  // KDE: KWin's version ("6.3.6") and how it composites ("gl2", "qpainter";
  // "" where it did not say).
  std::string versaoKwin;
  std::string composicaoKwin;
};

// Whether the desktop is a KWin 6 without OpenGL compositing, which refuses
// every screen cast ("OpenGL compositing is required for screencasting"):
// the portal's session, screen and control together, fails after the
// dialog.
bool xlKwinSemCompartilhamento(const BancadaWayland& bancada);
inline constexpr const char* kKwinSemCompartilhamento =
    "o KWin 6 sem composição OpenGL (sem GPU) recusa todo compartilhamento da tela, e a sessão "
    "do portal pede tela e controle juntos";

// Waits (up to limiteMs) until the desktop `bancada.qual` is ready; false
// with the reason it is not there (SUPORTE_WAYLAND_AUSENTE, or what the
// desktop wrote).
bool xlEsperarBancadaWayland(BancadaWayland& bancada, std::string& motivo, int limiteMs = 180000);

// The target window's colour (#1565c0, JanelaAlvoWayland's usual one) as
// captured: B, G, R.
inline constexpr int kAzulAlvo[3] = {0xc0, 0x65, 0x15};
// Whether a captured pixel (B, G, R, x) is `cor`, within 6 per channel.
bool xlCorPerto(const uint8_t* p, const int (&cor)[3]);

// Under CI, and wherever scripts/testar.sh started the desktops
// (SUPORTE_BANCADAS_EXIGIDAS=1), the desktop must be there: a test fails
// instead of skipping.
bool xlExigirBancadaWayland();
// Under CI (CI=true): what the machine lacks fails a test too.
bool xlSobCi();

// A program started on the desktop's session (its bus, Wayland display and
// runtime folder), killed when the object goes.
class ProgramaBancada {
 public:
  ProgramaBancada(const BancadaWayland& bancada, std::vector<std::string> argumentos,
                  std::string saida);
  ~ProgramaBancada();
  ProgramaBancada(const ProgramaBancada&) = delete;
  ProgramaBancada& operator=(const ProgramaBancada&) = delete;
  bool xlIniciado() const { return pid > 0; }
  // Waits for the program's end; its exit code, or -1 when it did not end in
  // time (it is then killed).
  int xnEsperarFim(int limiteMs);
  // Asks the program to end (SIGTERM) and waits up to `limiteMs` for it
  // (then kills it): for one that stops what it started itself.
  void xParar(int limiteMs);

 private:
  pid_t pid = -1;
};

// The native target window (testes/comum/wayland/janela_alvo.py) in colour
// `cor` ("#rrggbb"), maximised, or with `monitor` (from 0) full screen on
// that monitor; its lines are read from its log.
class JanelaAlvoWayland {
 public:
  JanelaAlvoWayland(const BancadaWayland& bancada, const std::string& cor, const std::string& pasta,
                    int monitor = -1);
  // Waits until a line satisfying `condicao` is in the log.
  bool xlEsperarLinha(const std::function<bool(const std::string&)>& condicao, int limiteMs);
  std::vector<std::string> xoLinhas() const;

 private:
  std::string log;
  ProgramaBancada programa;
};

// Answers the consent dialog (testes/comum/wayland/responder_portal.py) with
// the given options ("--sem-controle", "--recusar").
std::vector<std::string> xoArgumentosResposta(const std::vector<std::string>& opcoes);

}  // namespace vantor::testes

// Skips the test (or, under CI, fails it) without the Wayland desktop
// `bancada.qual`.
#define SUPORTE_BANCADA_WAYLAND(bancada)                                       \
  do {                                                                         \
    std::string motivo_;                                                       \
    if (!::vantor::testes::xlEsperarBancadaWayland(bancada, motivo_)) {        \
      if (::vantor::testes::xlExigirBancadaWayland())                          \
        FAIL() << "bancada Wayland (" << (bancada).qual << ") ausente: " << motivo_; \
      GTEST_SKIP() << "bancada Wayland (" << (bancada).qual << ") ausente: " << motivo_; \
    }                                                                          \
  } while (0)

// What a desktop cannot do here: the test is skipped with the reason (under
// CI too: it is a fact of the desktop, not a missing bed).
#define SUPORTE_SEM_NA_BANCADA(bancada, qualBancada, motivo)                   \
  do {                                                                         \
    if ((bancada).qual == (qualBancada))                                       \
      GTEST_SKIP() << "não testado em " << (bancada).qual << ": " << (motivo); \
  } while (0)
