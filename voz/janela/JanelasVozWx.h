#pragma once

#include <type_traits>  // before wx/weakref.h, which uses it without including it

#include <wx/weakref.h>

#include "base/Agenda.h"
#include "voz/JanelasVoz.h"
#include "voz/janela/JanelaCamera.h"
#include "voz/janela/JanelaPedidoGravacao.h"

class wxWindow;

namespace vantor {

// The voice call's windows on the toolkit: the camera window floats over
// `paiCamera`; the recording question has no parent and runs its countdown
// on `agenda`. Both must outlive this object, which holds
// its windows by weak reference only (the question destroys itself when it
// closes). UI thread only.
class JanelasVozWx final : public JanelasVoz {
 public:
  JanelasVozWx(wxWindow* paiCamera, Agenda& agenda);

  void xMostrarCamera(const std::string& titulo) override;
  void xMostrarQuadroCamera(std::shared_ptr<const ImagemRgb> quadro) override;
  void xFecharCamera() override;
  void xAbrirPedidoGravacao(const std::string& nomeMarca, std::int64_t chamadoId,
                            const std::string& nomeAtendente, std::int64_t segundos,
                            RespostaGravacao aoResponder) override;
  bool xlPedidoGravacaoAberto(std::int64_t chamadoId) const override;
  void xChamarAtencaoPedidoGravacao() override;
  void xFecharPedidoGravacao() override;

  // The windows open now (null: none), read by the window tests.
  JanelaCamera* xoCamera() const { return camera.get(); }
  JanelaPedidoGravacao* xoPedidoGravacao() const { return pedido.get(); }

 private:
  wxWindow* paiCamera;
  Agenda& agenda;
  wxWeakRef<JanelaCamera> camera;
  wxWeakRef<JanelaPedidoGravacao> pedido;
};

}  // namespace vantor
