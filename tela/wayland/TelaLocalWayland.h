#pragma once

#include "base/Relogio.h"
#include "midia/linux/SequenciaGlib.h"
#include "tela/TelaLocal.h"

#include <functional>
#include <memory>
#include <string>

namespace vantor {

struct OpcoesTelaWayland {
  // Address of the session bus with the desktop portal ("" for this
  // session's own).
  std::string barramento;
  // The dialog's parent, "x11:<XID>" of the program's window, or "" (asked
  // when a share starts, on the transmitter's thread). Empty: the first
  // top-level window of this process on the X display (XWayland).
  std::function<std::string()> janelaPai;
  // The X display of XWayland: the monitors before a share has started.
  std::shared_ptr<TelaLocal> x11;
  // The Wayland display whose keyboard layout text is typed by (the
  // compositor's own), read when an injector is made: a display name or its
  // socket's absolute path; "" for $WAYLAND_DISPLAY.
  std::string displayWayland;
  // How long the consent dialog may stay unanswered.
  int limiteConsentimentoMs = 300000;
  // How long each attempt waits for the first frame, and how many attempts
  // (each on a new PipeWire connection) before the start fails.
  int limitePrimeiroQuadroMs = 5000;
  int tentativasPrimeiroQuadro = 3;
};

// The user's screen on a Wayland desktop, through the desktop portal: a
// screen share is a session that asks the user for consent when it starts
// (and may be granted as view only). Within a support call
// (xDefinirChamado) she is asked once: the share she granted serves every
// capture of the call until it ends, and her refusal or stop holds for the
// rest of it; outside a call each capture is a share of its own. Frames
// come from PipeWire, the last one is kept while the screen does not change.
// Input goes to the session of the share in progress, only for the devices
// the user granted (nothing without one). Monitors: one per shared stream
// while a share runs (the customer picks them in the dialog; the principal is
// XWayland's primary), else XWayland's; a region of one monitor is read from
// its stream, all monitors are put together from every stream. The portal's
// calls and signals go through `glib`; its time limits (the consent's, a
// call's answer) are measured on `relogio`, which must outlive the screen.
std::unique_ptr<TelaLocal> xoCriarTelaLocalWayland(OpcoesTelaWayland opcoes,
                                                   std::shared_ptr<SequenciaGlib> glib,
                                                   Relogio& relogio);

// The user's screen for this session: the portal when XDG_SESSION_TYPE is
// "wayland" and the portal offers remote desktop and screen cast (asked
// through `glib`, on `relogio`), else the X display ($DISPLAY). `descricao`
// says which and why.
std::unique_ptr<TelaLocal> xoCriarTelaLocal(std::function<std::string()> janelaPai,
                                            std::shared_ptr<SequenciaGlib> glib,
                                            Relogio& relogio, std::string& descricao);

}  // namespace vantor
