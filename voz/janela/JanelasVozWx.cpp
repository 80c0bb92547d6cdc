/*
 * Creates, finds and closes the call's two windows, holding each through a weak reference that
 * becomes null when the window is destroyed. The methods that act on an existing window do nothing
 * when its reference is null, so callers need not track whether it is still open.
 */
#include "voz/janela/JanelasVozWx.h"

#include <wx/utils.h>

#include "dialogos/ThreadUi.h"

namespace vantor {

JanelasVozWx::JanelasVozWx(wxWindow* pai, Agenda& agendaPedido)
    : paiCamera(pai), agenda(agendaPedido) {}

void JanelasVozWx::xMostrarCamera(const std::string& titulo) {
  xExigirThreadUi("JanelasVozWx::xMostrarCamera");
  // A window the user closed was only hidden, so it is reused and still holds its last picture.
  if (!camera) camera = new JanelaCamera(paiCamera, wxString::FromUTF8(titulo));
  camera->Show();
  camera->Raise();
}

void JanelasVozWx::xMostrarQuadroCamera(std::shared_ptr<const ImagemRgb> quadro) {
  // Pictures that arrive before the window is created are dropped, not queued.
  if (camera) camera->xMostrarQuadro(std::move(quadro));
}

void JanelasVozWx::xFecharCamera() {
  if (!camera) return;
  camera->Destroy();
  // Destroy may be deferred for a frame; clearing the reference now makes the next xMostrarCamera
  // build a new window.
  camera = nullptr;
}

void JanelasVozWx::xAbrirPedidoGravacao(const std::string& nomeMarca, std::int64_t chamadoId,
                                        const std::string& nomeAtendente, std::int64_t segundos,
                                        RespostaGravacao aoResponder) {
  auto* dialogo = new JanelaPedidoGravacao(nullptr, nomeMarca, chamadoId, nomeAtendente, segundos,
                                           std::move(aoResponder), agenda);
  pedido = dialogo;
  dialogo->Show();
  dialogo->xChamarAtencao();
  wxBell();
}

bool JanelasVozWx::xlPedidoGravacaoAberto(std::int64_t chamadoId) const {
  return pedido && pedido->xnChamadoId() == chamadoId;
}

void JanelasVozWx::xChamarAtencaoPedidoGravacao() {
  if (pedido) pedido->xChamarAtencao();
}

void JanelasVozWx::xFecharPedidoGravacao() {
  if (!pedido) return;
  JanelaPedidoGravacao* dialogo = pedido.get();
  // Cleared before closing, so xlPedidoGravacaoAberto answers false at once although the dialog is
  // destroyed later.
  pedido = nullptr;
  dialogo->xEncerrar();
}

}  // namespace vantor
