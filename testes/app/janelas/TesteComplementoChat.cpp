// The chat window plugged into the main window, against the local support
// server: the session follows the call, an early history waits for it, what
// the customer writes goes out as "enviarChat" and its echo ends the wait.

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "app/janelas/VistaChatJanela.h"
#include "app/partes/ComplementoChat.h"
#include "chat/janela/JanelaChat.h"
#include "testes/app/ItemChatTeste.h"
#include "testes/app/janelas/JanelaTeste.h"
#include "testes/comum/gui/EsperaGui.h"

namespace vantor::testes {
namespace {

using json = nlohmann::json;

class ComplementoChatTeste : public JanelaTeste {
 protected:
  void SetUp() override {
    JanelaTeste::SetUp();
    criarComplementos = [this](SessaoComplementos& sessao, AnfitriaoComplementos& principal,
                               AnfitriaoVistas& vistas) {
      // The real chat window, kept at hand to look at.
      auto vista = std::make_unique<VistaChatJanela>(sessao, vistas);
      vistaChat = vista.get();
      auto parte = std::make_unique<ComplementoChat>(sessao, principal, std::move(vista));
      complemento = parte.get();
      return parte;
    };
  }

  // Connected, with Bia called and the call 501 queued.
  void xNaFila(const json& antesDaFila = nullptr) {
    xCriarJanela();
    janela->Show();
    xEsperarAutenticado();
    xEnviar({{"tipo", "listaAtendentes"},
             {"atendentes", {{{"id", 12}, {"nome", "Bia"}, {"online", true}, {"ocupada", true}}}}});
    ASSERT_TRUE(
        xlClicar(xoAcharPorRotulo(janela, wxString::FromUTF8("Bia — ocupada (entra na fila)"))));
    xBombearEventos();
    xoProxima("chamarAtendente");
    // Calling: no call id yet, so no chat.
    EXPECT_FALSE(vistaChat->xoBotaoChat()->IsShown());
    if (!antesDaFila.is_null()) xEnviar(antesDaFila);
    xEnviar({{"tipo", "chamadoEmFila"}, {"chamadoId", 501}, {"posicao", 1}});
  }

  JanelaChat* xoChat() const { return vistaChat->xoJanela(); }
  // The history as the chat window shows it.
  std::string xaHistoricoChat() const {
    return xoChat()->xoHistoricoTexto()->GetValue().utf8_string();
  }
  std::string xaAvisoChat() const { return xoChat()->xaTextoAviso().utf8_string(); }

  ComplementoChat* complemento = nullptr;
  VistaChatJanela* vistaChat = nullptr;
};

TEST_F(ComplementoChatTeste, SessaoSegueOChamadoComHistoricoAntecipadoEnvioEEco) {
  json historico = {{"tipo", "historicoChat"},
                    {"chamadoId", 501},
                    {"mensagens", {xoItemChatTeste(501, 1, "atendente", "Olá, já vejo seu caso")}}};
  xNaFila(historico);
  JanelaChat* chat = xoChat();
  ASSERT_NE(chat, nullptr);
  EXPECT_EQ(chat->xnChamadoId(), 501);
  EXPECT_EQ(chat->GetTitle().utf8_string(), "Chat com Bia");
  EXPECT_EQ(xaHistoricoChat(), "Bia  09:01\nOlá, já vejo seu caso\n\n");
  EXPECT_TRUE(chat->xoBotaoEnviar()->IsEnabled());

  // "Chat com a atendente" is there while queued, and shows it.
  EXPECT_TRUE(vistaChat->xoBotaoChat()->IsShown());
  ASSERT_TRUE(xlClicar(vistaChat->xoBotaoChat()));
  ASSERT_TRUE(xlEsperarAte([&] { return chat->IsShown(); }));

  chat->xoEntrada()->SetValue(wxString::FromUTF8("preciso de ajuda"));
  ASSERT_TRUE(xlClicar(chat->xoBotaoEnviar()));
  EXPECT_EQ(xoProxima("enviarChat"),
            (json{{"tipo", "enviarChat"}, {"chamadoId", 501}, {"texto", "preciso de ajuda"}}));
  EXPECT_TRUE(chat->xlAguardandoEco());

  json eco = xoItemChatTeste(501, 2, "cliente", "preciso de ajuda");
  eco["tipo"] = "mensagemChat";
  xEnviar(eco);
  EXPECT_FALSE(chat->xlAguardandoEco());
  EXPECT_EQ(xaHistoricoChat(),
            "Bia  09:01\nOlá, já vejo seu caso\n\nVocê  09:01\npreciso de ajuda\n\n");
  EXPECT_EQ(xaAvisoChat(), "");

  // A chat error of the server reaches the window.
  xEnviar({{"tipo", "erro"}, {"codigo", "chatLimite"}, {"mensagem", "devagar"}});
  EXPECT_EQ(xaAvisoChat(), "Muitas mensagens seguidas. Aguarde alguns segundos e envie de novo.");

  // The end of the call ends the session and hides the window.
  xEnviar({{"tipo", "sessaoEncerrada"}, {"chamadoId", 501}});
  EXPECT_EQ(chat->xnChamadoId(), 0);
  EXPECT_FALSE(chat->IsShown());
  EXPECT_EQ(xaHistoricoChat(), "");
}

TEST_F(ComplementoChatTeste, EncerramentoEscondeEFechaAJanelaDoChat) {
  xNaFila();
  ASSERT_NE(xoChat(), nullptr);
  ASSERT_TRUE(xlClicar(vistaChat->xoBotaoChat()));
  ASSERT_TRUE(xlEsperarAte([&] { return xoChat()->IsShown(); }));
  // Hidden with the main window; other final steps leave it alone.
  complemento->xAoEsconderJanela();
  EXPECT_FALSE(xoChat()->IsShown());
  complemento->xFinalizar(EtapaFinal::motores);
  xBombearEventos();
  ASSERT_NE(xoChat(), nullptr);
  // The chat's step closes it for good (the close the window otherwise refuses).
  complemento->xFinalizar(EtapaFinal::janelas);
  EXPECT_TRUE(xlEsperarAte([&] { return xoChat() == nullptr; }));
}

TEST_F(ComplementoChatTeste, HistoricoDeOutroChamadoNaoEntraEEnvioForaDoChamadoFalha) {
  json historico = {{"tipo", "historicoChat"},
                    {"chamadoId", 777},
                    {"mensagens", {xoItemChatTeste(777, 1, "atendente", "de outro chamado")}}};
  xNaFila(historico);
  JanelaChat* chat = xoChat();
  EXPECT_EQ(chat->xnChamadoId(), 501);
  EXPECT_EQ(xaHistoricoChat(), "");
  EXPECT_FALSE(complemento->xlEnviarChat(502, "oi", 0));
  EXPECT_TRUE(complemento->xlEnviarChat(501, "oi", 0));
  EXPECT_EQ(xoProxima("enviarChat")["texto"], "oi");
  // An item for another call is ignored.
  json item = xoItemChatTeste(502, 9, "atendente", "engano");
  item["tipo"] = "mensagemChat";
  xEnviar(item);
  EXPECT_EQ(xaHistoricoChat(), "");
}

TEST_F(ComplementoChatTeste, BotaoDoChatSomeNoEncerramento) {
  xNaFila();
  EXPECT_TRUE(vistaChat->xoBotaoChat()->IsShown());
  janela->xIniciarEncerramento();
  EXPECT_FALSE(vistaChat->xoBotaoChat()->IsShown());
}

TEST_F(ComplementoChatTeste, TamanhoDoTextoVaiParaOSuporteIni) {
  xCriarJanela();
  ASSERT_NE(xoChat(), nullptr);
  EXPECT_EQ(xoChat()->xnTamanhoFonte(), 100);
  xoChat()->xMudarFonte(+1);
  EXPECT_EQ(config->xnTamanhoFonteChat(), 115);
}

}  // namespace
}  // namespace vantor::testes
