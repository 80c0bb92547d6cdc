// The start with the session: the XDG autostart entry, its preference in
// suporte.ini, the question at the first start and the menu's check mark.

#include "app/janelas/InicioComSessao.h"

#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/weakref.h>

#include "app/janelas/IconeBandeja.h"
#include "base/Configuracao.h"
#include "base/InicioAutomatico.h"
#include "base/Log.h"
#include "dialogos/Pergunta.h"

namespace vantor {

// The window, the settings and the menu item are held by reference and must outlive this object;
// the brand data is copied.
InicioComSessao::InicioComSessao(wxFrame& janela, const ConfigFabrica& fabrica,
                                 ConfiguracaoLocal& config, wxMenuItem& item,
                                 std::function<void(bool)> querBandeja,
                                 std::function<bool()> encerrando)
    : janela(janela),
      fabrica(fabrica),
      config(config),
      item(item),
      querBandeja(std::move(querBandeja)),
      encerrando(std::move(encerrando)) {}

void InicioComSessao::xPrepararInicioComWindows() {
  switch (config.xnInicioComWindows()) {
    case 1:
      xAplicarInicioComWindows(true, false);
      break;
    case 0:
      // The entry is removed only when one is recorded, so a start with the preference off
      // normally touches nothing but the check mark.
      if (!xaInicioComWindowsGravado().empty()) xAplicarInicioComWindows(false, false);
      item.Check(false);
      break;
    default: {
      if (iniciadoNaBandeja || encerrando()) return;
      // The question runs a nested event loop: the window may be closed
      // for good meanwhile (SIGTERM).
      const wxWeakRef<wxFrame> viva(&janela);
      const bool sim = xlPerguntar(
          &janela, "Deixar o Suporte pronto ao ligar o computador?",
          "Assim o suporte da " + fabrica.nomeMarca +
              " consegue pedir um backup mesmo com esta janela fechada — e você sempre autoriza "
              "antes.\n\nO Suporte fica como um ícone perto do relógio. Dá para mudar depois em "
              "Suporte → Iniciar com a sessão.",
          "Deixar pronto", "Agora não", false, wxICON_QUESTION);
      // The weak reference is tested first: when the window was destroyed during the question,
      // this object may be gone with it, and no member may be read.
      if (!viva || encerrando()) return;
      xAplicarInicioComWindows(sim, true);
      break;
    }
  }
}

// A failed entry with gravar false unchecks the item and stops. With gravar true the choice is
// stored all the same: for ligar true and a failed entry, suporte.ini gets "on", the item stays
// unchecked, and the icon is wanted only if the program was started hidden.
void InicioComSessao::xAplicarInicioComWindows(bool ligar, bool gravar) {
  std::string erro;
  const bool aplicado = xlDefinirInicioComWindows(ligar, xoImagensIconeApp(fabrica), erro);
  if (!aplicado) {
    xLogAviso("iniciar com o Windows: " + erro);
    if (!gravar) {
      item.Check(false);
      querBandeja(iniciadoNaBandeja);
      return;
    }
  }
  if (gravar) {
    erro.clear();
    if (!config.xlGravarInicioComWindows(ligar, erro)) {
      xLogAviso("iniciar com o Windows: preferência não gravada no suporte.ini: " + erro);
    }
  }
  const bool ligado = aplicado && ligar;
  item.Check(ligado);
  querBandeja(ligado || iniciadoNaBandeja);
  if (gravar) xLogInfo(std::string("iniciar com o Windows: ") + (ligado ? "ligado" : "desligado"));
}

void InicioComSessao::xAoMenuInicioComWindows(bool ligado) {
  xAplicarInicioComWindows(ligado, true);
  // Switching off by hand also drops the hidden start's claim to the icon, which the call above
  // still honours; hence the second querBandeja.
  if (!ligado) {
    iniciadoNaBandeja = false;
    querBandeja(false);
  }
}

}  // namespace vantor
