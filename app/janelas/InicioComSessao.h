#pragma once

// The start with the session, as the main window offers it: the XDG
// autostart entry, its preference in suporte.ini (asked once at the first
// start that was not itself started with the session) and the menu's check
// mark. The notification-area icon is wanted while it is on, or while the
// program was started hidden. Owned by the main window; UI thread only.

#include <functional>

#include "base/Fabrica.h"

class wxFrame;
class wxMenuItem;

namespace vantor {

class ConfiguracaoLocal;

class InicioComSessao {
 public:
  // `querBandeja`: the icon is wanted or not; `encerrando`: the shut-down
  // began (no question then).
  InicioComSessao(wxFrame& janela, const ConfigFabrica& fabrica, ConfiguracaoLocal& config,
                  wxMenuItem& item, std::function<void(bool)> querBandeja,
                  std::function<bool()> encerrando);

  // The program was started hidden, with the session.
  void xIniciadoNaBandeja() { iniciadoNaBandeja = true; }
  // After the window is shown (or left hidden): the stored preference
  // applied again, or the question asked.
  void xPrepararInicioComWindows();
  // On or off; `gravar`: the choice is also stored in suporte.ini.
  void xAplicarInicioComWindows(bool ligar, bool gravar);
  // The menu's check mark changed.
  void xAoMenuInicioComWindows(bool ligado);

 private:
  wxFrame& janela;
  ConfigFabrica fabrica;
  ConfiguracaoLocal& config;
  wxMenuItem& item;
  std::function<void(bool)> querBandeja;
  std::function<bool()> encerrando;
  bool iniciadoNaBandeja = false;
};

}  // namespace vantor
