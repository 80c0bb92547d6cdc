#pragma once

// The program's one main window.

#include <wx/frame.h>

#include "base/Fabrica.h"

namespace vantor {

class ConfiguracaoLocal;

class JanelaPrincipal : public wxFrame {
 public:
  JanelaPrincipal(const ConfigFabrica& fabrica, ConfiguracaoLocal& config);

  // Started hidden: only the notification-area icon shows (without an icon
  // host the window just stays hidden until the next start raises it).
  void xIniciarNaBandeja();

 private:
  ConfigFabrica fabrica;
  ConfiguracaoLocal& config;
};

}  // namespace vantor
