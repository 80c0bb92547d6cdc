#pragma once

// The chat part's view over the real chat window (chat/janela/JanelaChat),
// with the attachments' settings the part's conversation has too
// (xoConfigAnexosChat); and the "Chat com a atendente" button,
// put before the last button of the main window's row ("Desconectar"). The
// window's own life is the toolkit's (deferred destruction): a view whose
// window is gone does nothing. UI thread only.

#include <wx/frame.h>
#include <wx/weakref.h>

#include <memory>

#include "app/partes/VistaChat.h"

class wxButton;

namespace vantor {

class AnfitriaoVistas;
class JanelaChat;
class SessaoComplementos;

class VistaChatJanela final : public VistaChat {
 public:
  // Builds the window, hidden, and the button in `anfitriao`'s row.
  VistaChatJanela(SessaoComplementos& sessao, AnfitriaoVistas& anfitriao);
  ~VistaChatJanela() override;

  bool xlAberta() const override { return janela.get() != nullptr; }
  VistaConversaChat& xoVistaConversa() override;
  void xDefinirFonte(int percentual, std::function<void(int)> gravar) override;
  void xMostrar() override;
  void xEsconder() override;
  void xFechar() override;
  void xDefinirAbrir(std::function<void()> abrir) override { *abertura = std::move(abrir); }
  void xMostrarBotao(bool visivel) override;
  void xDefinirEnviar(FuncaoEnviarChat enviar) override { *envio = std::move(enviar); }

  // The window (null once it is gone) and the button (null without a row),
  // for the window tests.
  JanelaChat* xoJanela() const { return janela.get(); }
  wxButton* xoBotaoChat() const { return botaoChat; }

 private:
  wxWeakRef<JanelaChat> janela;
  // The part's open function, which the button's click calls through this.
  std::shared_ptr<std::function<void()>> abertura = std::make_shared<std::function<void()>>();
  // The part's send function, which the window's send function calls
  // through this.
  std::shared_ptr<FuncaoEnviarChat> envio = std::make_shared<FuncaoEnviarChat>();
  wxButton* botaoChat = nullptr;
};

}  // namespace vantor
