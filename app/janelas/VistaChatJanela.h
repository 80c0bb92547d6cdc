#pragma once

// The chat part's view over the real chat window (chat/janela/JanelaChat),
// with its attachments' transfers set up from the session: the address of
// the server's attachments, the enrolment's token read at each transfer, the
// temporary folder and the clock; and the "Chat com a atendente" button,
// put before the last button of the main window's row ("Desconectar"). The
// window's own life is the toolkit's (deferred destruction): a view whose
// window is gone does nothing. UI thread only.

#include <wx/frame.h>
#include <wx/weakref.h>

#include <memory>

#include "app/partes/VistaChat.h"

class wxButton;

namespace vantor {

class AnfitriaoComplementos;
class JanelaChat;
class SessaoComplementos;

class VistaChatJanela final : public VistaChat {
 public:
  // Builds the window, hidden, and the button in `anfitriao`'s row; it
  // sends nothing until xDefinirEnviar.
  VistaChatJanela(SessaoComplementos& sessao, AnfitriaoComplementos& anfitriao);
  ~VistaChatJanela() override;

  bool xlAberta() const override { return janela.get() != nullptr; }
  void xDefinirEnviar(FuncaoEnviar enviar) override { *envio = std::move(enviar); }
  void xDefinirFonte(int percentual, std::function<void(int)> gravar) override;
  std::int64_t xnChamadoId() const override;
  void xIniciarSessao(std::int64_t chamadoId, const std::string& atendente) override;
  void xEncerrarSessao() override;
  void xDefinirConexao(bool autenticada) override;
  void xAoHistorico(const std::vector<MensagemChat>& itens) override;
  void xAoMensagem(const MensagemChat& item) override;
  void xTrocarAtendente(const std::string& nome) override;
  void xAoErroServidor(const std::string& texto) override;
  void xMostrar() override;
  void xEsconder() override;
  void xFechar() override;
  void xDefinirAbrir(std::function<void()> abrir) override { *abertura = std::move(abrir); }
  void xMostrarBotao(bool visivel) override;

  // The window (null once it is gone) and the button (null without a row),
  // for the window tests.
  JanelaChat* xoJanela() const { return janela.get(); }
  wxButton* xoBotaoChat() const { return botaoChat; }

 private:
  // The part's send function, which the window calls through this.
  std::shared_ptr<FuncaoEnviar> envio = std::make_shared<FuncaoEnviar>();
  wxWeakRef<JanelaChat> janela;
  // The part's open function, which the button's click calls through this.
  std::shared_ptr<std::function<void()>> abertura = std::make_shared<std::function<void()>>();
  wxButton* botaoChat = nullptr;
};

}  // namespace vantor
