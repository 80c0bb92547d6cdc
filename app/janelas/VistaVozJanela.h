#pragma once

// The voice part's view over the main window: the voice panel's controls,
// added to the window's "Situação" box when the view is built (none when
// the window gives no box), the attention asked of its frame, and the
// call's windows of voz/janela: the camera window floating over the frame
// and the recording question, which has no parent and runs its countdown on
// the session's agenda. It holds those windows by weak reference only (the
// question destroys itself when it closes). UI thread only.

#include <type_traits>  // before wx/weakref.h, which uses it without including it

#include <wx/colour.h>
#include <wx/weakref.h>

#include <functional>
#include <memory>

#include "app/partes/VistaVoz.h"
#include "voz/janela/JanelaCamera.h"
#include "voz/janela/JanelaPedidoGravacao.h"

class wxButton;
class wxStaticText;
class wxWindow;

namespace vantor {

class AnfitriaoVistas;
class SessaoComplementos;

// The voice panel's controls, which the view adds to the "Situação" box.
struct PainelVoz {
  wxWindow* pagina = nullptr;  // laid out again after a change
  wxStaticText* titulo = nullptr;
  wxStaticText* texto = nullptr;
  wxStaticText* gravando = nullptr;
  wxButton* pararGravacao = nullptr;
  wxButton* ligar = nullptr;
  wxButton* atender = nullptr;
  wxButton* recusar = nullptr;
  wxButton* minhaCamera = nullptr;
  wxButton* verCamera = nullptr;
  wxButton* mudo = nullptr;
  wxButton* desligar = nullptr;
};

class VistaVozJanela final : public VistaVoz {
 public:
  // `sessao` (the maker's colour, the agenda) and `anfitriao` must outlive
  // the view.
  VistaVozJanela(SessaoComplementos& sessao, AnfitriaoVistas& anfitriao);
  ~VistaVozJanela() override;

  void xMostrarCamera(const std::string& titulo) override;
  void xMostrarQuadroCamera(std::shared_ptr<const ImagemRgb> quadro) override;
  void xFecharCamera() override;
  void xAbrirPedidoGravacao(const std::string& nomeMarca, std::int64_t chamadoId,
                            const std::string& nomeAtendente, std::int64_t segundos,
                            RespostaGravacao aoResponder) override;
  bool xlPedidoGravacaoAberto(std::int64_t chamadoId) const override;
  void xChamarAtencaoPedidoGravacao() override;
  void xFecharPedidoGravacao() override;

  void xDefinirAoBotao(std::function<void(BotaoVoz)> aoBotao) override;
  void xMostrarPainel(const VistaPainelVoz& painel) override;
  void xChamarAtencao() override;

  // Read by the window tests: the panel's controls, and the toolkit's
  // windows open now (null: none).
  const PainelVoz& xoPainel() const { return painel; }
  JanelaPedidoGravacao* xoJanelaGravacao() const { return pedido.get(); }
  JanelaCamera* xoJanelaCamera() const { return camera.get(); }

 private:
  void xMontarPainel();

  SessaoComplementos& sessao;
  AnfitriaoVistas& anfitriao;
  wxWeakRef<JanelaCamera> camera;
  wxWeakRef<JanelaPedidoGravacao> pedido;
  PainelVoz painel;
  wxColour corTitulo;  // the panel title's own colour
  // Shared with the buttons' handlers, which may outlive the view.
  std::shared_ptr<std::function<void(BotaoVoz)>> aoBotao =
      std::make_shared<std::function<void(BotaoVoz)>>();
};

}  // namespace vantor
