#pragma once

#include "base/Relogio.h"
#include "midia/linux/SequenciaGlib.h"
#include "tela/InibidorOcio.h"

#include <memory>
#include <string>
#include <vector>

namespace vantor {

// The ways a desktop takes an idle inhibition over the session bus.
enum class MeioInibicao {
  // org.freedesktop.portal.Inhibit.Inhibit with the "idle" flag (Wayland
  // desktops, GNOME on X11 too); released by closing its request. It holds
  // once the desktop's backend answers the request with success; a refusal
  // or no answer in time passes on to the next way (an unanswered request
  // is kept only when no other way holds, told as unconfirmed).
  portal,
  // org.freedesktop.ScreenSaver.Inhibit (X11 desktops, KDE); released with
  // UnInhibit(cookie).
  protetorTela,
};

struct OpcoesInibidorOcio {
  // Address of the session bus ("" for this session's own).
  std::string barramento;
  // Tried in this order; the first that accepts holds the inhibition.
  std::vector<MeioInibicao> meios;
  // The application's name as the screen saver service shows it.
  std::string aplicacao = "SuporteVantor";
  // How long the desktop has to answer the portal's request; without an
  // answer the next way is tried.
  int limiteRespostaMs = 2000;
};

// The desktop's idle inhibition over D-Bus. Each inhibition has a bus
// connection of its own, closed when it is released, so the desktop drops it
// even if the release call is lost. The calls and the portal's answer go
// through `glib`; every time limit (a call's answer, the desktop's answer, a
// release) is measured on `relogio`, which must outlive the inhibitor and its
// inhibitions.
std::unique_ptr<InibidorOcio> xoCriarInibidorOcio(OpcoesInibidorOcio opcoes,
                                                 std::shared_ptr<SequenciaGlib> glib,
                                                 Relogio& relogio);

// The ways for this session: the portal first on Wayland (XDG_SESSION_TYPE
// "wayland"), the screen saver service first elsewhere; the other after.
std::vector<MeioInibicao> xoMeiosInibicaoSessao();

}  // namespace vantor
