// The main window's notification-area icon.

#include "app/janelas/JanelaPrincipal.h"
#include "base/Log.h"

namespace vantor {

// The wish is stored before any icon is attempted, so it stays on even when creation fails, and
// xAoFechar then minimises instead of ending. Repeating a call with the same value neither builds
// a second icon nor drops the first.
void JanelaPrincipal::xAtualizarBandeja(bool mostrar) {
  bandejaPedida = mostrar;
  if (mostrar && iconeBandeja == nullptr) {
    PedidoIconeBandeja pedido;
    pedido.janela = this;
    pedido.fabrica = fabrica;
    pedido.pasta = sessao->xoPastaTemporaria();
    pedido.acoes.abrir = [this] { xAbrirDaBandeja(); };
    pedido.acoes.sair = [this] { xSairDeVez(); };
    // The reason logged when no creator was supplied; a creator that runs can replace it.
    std::string erro = "nenhum ícone previsto";
    if (dependencias.criarIconeBandeja) iconeBandeja = dependencias.criarIconeBandeja(pedido, erro);
    if (iconeBandeja == nullptr && !semBandejaAvisado) {
      // Without an icon there is no way back to a hidden window: it
      // minimises instead.
      xLogAviso("ícone perto do relógio: " + erro + "; a janela minimiza em vez de esconder");
      semBandejaAvisado = true;
    }
  } else if (!mostrar && iconeBandeja != nullptr) {
    iconeBandeja.reset();
  }
}

void JanelaPrincipal::xIniciarNaBandeja() {
  inicioComSessao->xIniciadoNaBandeja();
  xLogInfo("iniciado com o Windows: pronto perto do relógio (janela escondida)");
  xAtualizarBandeja(true);
  // Shown minimised, the window stays reachable with no icon to reopen it.
  if (iconeBandeja == nullptr) {
    Iconize(true);
    Show();
  }
}

void JanelaPrincipal::xAbrirDaBandeja() {
  if (sessao->xlEncerrando()) return;
  Show();
  // Show does not restore a minimised window.
  if (IsIconized()) Iconize(false);
  Raise();
}

}  // namespace vantor
