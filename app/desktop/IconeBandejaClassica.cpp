// The toolkit's tray icon (an XEmbed tray host on the X display): a left
// click opens the window, the right button's menu opens it or ends the
// program.

#include <wx/app.h>
#include <wx/menu.h>
#include <wx/taskbar.h>

#include "app/desktop/IconeBandejaSistema.h"
#include "base/ForaDaVerificacaoVazamento.h"
#include "dialogos/ThreadUi.h"

namespace vantor {

namespace {

class IconeBandejaClassica : public IconeBandeja, public wxTaskBarIcon {
 public:
  static constexpr int kIdAbrir = 6004;
  static constexpr int kIdSair = 6005;

  explicit IconeBandejaClassica(const PedidoIconeBandeja& pedido)
      : janela(pedido.janela), acoes(pedido.acoes) {
    const wxBitmapBundle imagem = wxBitmapBundle::FromBitmap(xoImagemIcone(pedido.fabrica, 32));
    const wxString dica = wxString::FromUTF8(xaDicaIconeBandeja(pedido.fabrica));
    // GTK 3.24's status icon, told that its tray icon's colours changed
    // (they are read from the tray host as the icon is shown), takes a copy
    // of each (g_object_get in a handler of its own, with no exported name to
    // tell it by) and never frees it. Sanitized builds leave what the toolkit
    // allocates in here out of the leak check: no code of ours runs inside.
    {
      const ForaDaVerificacaoVazamento foraDaVerificacao;
      visivel = SetIcon(imagem, dica);
    }
    // Deferred: an action may destroy this icon, which must not happen
    // inside its own event handling.
    // The GTK tray icon reports a left click as the button's press (its
    // "activate"); no release event ever comes.
    Bind(wxEVT_TASKBAR_LEFT_DOWN, [this](wxTaskBarIconEvent&) { xAdiar(acoes.abrir); });
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { xAdiar(acoes.abrir); }, kIdAbrir);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { xAdiar(acoes.sair); }, kIdSair);
  }
  ~IconeBandejaClassica() override {
    postagem.xEncerrar();
    RemoveIcon();
  }

  bool xlVisivel() const { return visivel; }

  void xMostrarBalao(const std::string& titulo, const std::string& texto) override {
    xMostrarAvisoBandeja(janela, titulo, texto);
  }

  wxMenu* CreatePopupMenu() override {
    auto* menu = new wxMenu;
    menu->Append(kIdAbrir, wxString::FromUTF8(kTextoAbrirBandeja));
    menu->AppendSeparator();
    menu->Append(kIdSair, wxString::FromUTF8(kTextoSairBandeja));
    return menu;
  }

 private:
  void xAdiar(const std::function<void()>& acao) {
    if (!acao) return;
    postagem.xPostar(acao);
  }

  wxWindow* janela;
  IconeBandeja::Acoes acoes;
  bool visivel = false;
  // Through the application's queue: the action may destroy this icon.
  PostagemUi postagem{wxTheApp};
};

}  // namespace

std::unique_ptr<IconeBandeja> xoCriarIconeClassico(const PedidoIconeBandeja& pedido,
                                                   std::string& erro) {
  if (!wxTaskBarIcon::IsAvailable()) {
    erro = "nenhuma área de notificação no display";
    return nullptr;
  }
  auto icone = std::make_unique<IconeBandejaClassica>(pedido);
  if (!icone->xlVisivel()) {
    erro = "não foi possível mostrar o ícone";
    return nullptr;
  }
  return icone;
}

}  // namespace vantor
