#include "app/JanelaPrincipal.h"

#include "base/Log.h"

namespace vantor {

JanelaPrincipal::JanelaPrincipal(const ConfigFabrica& fabrica, ConfiguracaoLocal& config)
    : wxFrame(nullptr, wxID_ANY, wxString::FromUTF8("Suporte " + fabrica.nomeMarca),
              wxDefaultPosition, wxSize(560, 660), wxDEFAULT_FRAME_STYLE, "frame"),
      fabrica(fabrica),
      config(config) {}

void JanelaPrincipal::xIniciarNaBandeja() { xLogInfo("iniciado escondido (--bandeja)"); }

}  // namespace vantor
