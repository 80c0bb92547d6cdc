// The main window's notification-area icon and the start with the session
// (the XDG autostart entry and its preference in suporte.ini).

#include <wx/menu.h>
#include <wx/weakref.h>

#include "app/JanelaPrincipal.h"
#include "base/Configuracao.h"
#include "base/InicioAutomatico.h"
#include "base/Log.h"
#include "dialogos/Pergunta.h"

namespace vantor {

// Keeps the notification-area icon in step with two reasons to want it: a hidden start and the
// start with the session. The stored preference, the user's answer or the menu leads to
// xAplicarInicioComWindows, which changes the autostart entry, then the menu tick, then the icon
// through this method. The wish is recorded in bandejaPedida even when no icon can be made,
// because xAoFechar reads it to choose between hiding, minimising and ending. Repeated calls with
// the same value neither duplicate nor rebuild an existing icon.
void JanelaPrincipal::xAtualizarBandeja(bool mostrar) {
  bandejaPedida = mostrar;
  if (mostrar && iconeBandeja == nullptr) {
    PedidoIconeBandeja pedido;
    pedido.janela = this;
    pedido.fabrica = fabrica;
    pedido.pasta = sessao->xoPastaTemporaria();
    pedido.acoes.abrir = [this] { xAbrirDaBandeja(); };
    pedido.acoes.sair = [this] { xSairDeVez(); };
    std::string erro = "nenhum ícone previsto";
    if (dependencias.criarIconeBandeja) iconeBandeja = dependencias.criarIconeBandeja(pedido, erro);
    if (iconeBandeja == nullptr && !semBandejaAvisado) {
      // Without an icon there is no way back to a hidden window: it
      // minimises instead.
      xLogAviso("ícone perto do relógio: " + erro + "; a janela minimiza em vez de esconder");
      // Silences only the log: a later call with true still tries to create the icon again.
      semBandejaAvisado = true;
    }
  } else if (!mostrar && iconeBandeja != nullptr) {
    iconeBandeja.reset();
  }
}

// Must run before xPrepararInicioComWindows, which asks nothing when iniciadoNaBandeja is set.
void JanelaPrincipal::xIniciarNaBandeja() {
  iniciadoNaBandeja = true;
  xLogInfo("iniciado com o Windows: pronto perto do relógio (janela escondida)");
  xAtualizarBandeja(true);
  if (iconeBandeja == nullptr) {
    Iconize(true);
    Show();
  }
}

// A preference of 1 reapplies the entry without saving, 0 removes a leftover entry, and any other
// value counts as not chosen yet and asks.
void JanelaPrincipal::xPrepararInicioComWindows() {
  switch (config.xnInicioComWindows()) {
    case 1:
      xAplicarInicioComWindows(true, false);
      break;
    case 0:
      if (!xaInicioComWindowsGravado().empty()) xAplicarInicioComWindows(false, false);
      itemInicioComWindows->Check(false);
      break;
    default: {
      if (iniciadoNaBandeja || sessao->xlEncerrando()) return;
      // The question runs a nested event loop: the window may be closed
      // for good meanwhile (SIGTERM).
      const wxWeakRef<JanelaPrincipal> viva(this);
      const bool sim = xlPerguntar(
          this, "Deixar o Suporte pronto ao ligar o computador?",
          "Assim o suporte da " + fabrica.nomeMarca +
              " consegue pedir um backup mesmo com esta janela fechada — e você sempre autoriza "
              "antes.\n\nO Suporte fica como um ícone perto do relógio. Dá para mudar depois em "
              "Suporte → Iniciar com a sessão.",
          "Deixar pronto", "Agora não", false, wxICON_QUESTION);
      // viva comes first: if the window died during the question, reading a member would touch
      // freed memory.
      if (!viva || sessao->xlEncerrando()) return;
      xAplicarInicioComWindows(sim, true);
      break;
    }
  }
}

void JanelaPrincipal::xAplicarInicioComWindows(bool ligar, bool gravar) {
  std::string erro;
  const bool aplicado = xlDefinirInicioComWindows(ligar, xoImagensIconeApp(fabrica), erro);
  if (!aplicado) {
    xLogAviso("iniciar com o Windows: " + erro);
    if (!gravar) {
      itemInicioComWindows->Check(false);
      xAtualizarBandeja(iniciadoNaBandeja);
      return;
    }
  }
  if (gravar) {
    erro.clear();
    if (!config.xlGravarInicioComWindows(ligar, erro)) {
      xLogAviso("iniciar com o Windows: preferência não gravada no suporte.ini: " + erro);
    }
  }
  // With ligar true and a failed entry, the preference is still saved as on, but the tick shows
  // off.
  const bool ligado = aplicado && ligar;
  itemInicioComWindows->Check(ligado);
  xAtualizarBandeja(ligado || iniciadoNaBandeja);
  if (gravar) xLogInfo(std::string("iniciar com o Windows: ") + (ligado ? "ligado" : "desligado"));
}

void JanelaPrincipal::xAoMenuInicioComWindows(bool ligado) {
  xAplicarInicioComWindows(ligado, true);
  if (!ligado) {
    // Otherwise a hidden start would keep the icon on the next update.
    iniciadoNaBandeja = false;
    xAtualizarBandeja(false);
  }
}

void JanelaPrincipal::xAbrirDaBandeja() {
  if (sessao->xlEncerrando()) return;
  Show();
  if (IsIconized()) Iconize(false);
  Raise();
}

}  // namespace vantor
