// The WebSocket dropped while a call is in service with the chat going: the
// real program against the local support server, on the whole session's
// steps (CenarioPrograma.h). What the customer sees comes from the program's
// windows, what the attendant's side receives from the server's record of
// each connection.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include "testes/app/programa/CenarioPrograma.h"
#include "testes/app/programa/TextosWs.h"
#include "testes/comum/gui/EsperaGui.h"

namespace vantor::testes {
namespace {

using json = nlohmann::json;
using std::chrono::seconds;

class QuedaNoAtendimento : public CenarioPrograma {
 protected:
  // The server's newest "enviarChat" of that text; null when none came in time.
  TextoWs xoChatEnviado(const std::string& texto) {
    TextoWs achado;
    xlEsperarAte(
        [&] {
          for (TextoWs& t : xoTextosWs(servidor, "enviarChat")) {
            if (t.mensagem.value("texto", "") == texto) achado = t;
          }
          return !achado.mensagem.is_null();
        },
        seconds(60));
    return achado;
  }
  // The chat's entry field (the second text field) as the probe reads it.
  json xoEntradaChat() {
    const json janela = xoJanela("Chat com Ana");
    if (janela.is_null()) return nullptr;
    int campos = 0;
    for (const json& controle : janela["controles"]) {
      if (controle.contains("valor") && controle.value("classe", "") == "wxTextCtrl" &&
          ++campos == 2) {
        return controle;
      }
    }
    return nullptr;
  }
  json xoBotaoEnviar() {
    const json janela = xoJanela("Chat com Ana");
    if (janela.is_null()) return nullptr;
    for (const json& controle : janela["controles"]) {
      if (controle.value("rotulo", "") == "Enviar") return controle;
    }
    return nullptr;
  }
};

// Ana serves the call and they chat; the customer's next message is on its
// way (no echo yet) when the server drops the connection and refuses new
// ones for a while. The customer sees the loss (status, chat notice, the
// message given back with send disabled), the remote screen is closed; once
// the server takes the connection again, the program logs in on it, keeps
// the call (no cancellation; the status is the service again; the screen
// session of the same call answers Ana's "pronto" with an offer) and the
// chat goes on: the message given back goes out on the new connection and
// Ana's reply arrives. The end of the program still cancels the open call.
TEST_F(QuedaNoAtendimento, WebSocketCaiEVoltaComChamadoEChat) {
  ASSERT_NO_FATAL_FAILURE(xIniciarEAtivar());
  ASSERT_NO_FATAL_FAILURE(xEnviarAtendentes());
  ASSERT_NO_FATAL_FAILURE(xChamar("Ana — livre", 11));
  ASSERT_NO_FATAL_FAILURE(xAceito(55, "Ana"));
  ASSERT_NO_FATAL_FAILURE(xAbrirChat());
  ASSERT_NO_FATAL_FAILURE(xChatDoCliente("Bom dia, preciso de ajuda"));
  ASSERT_NO_FATAL_FAILURE(xChatDaAtendente("Bom dia! Pode falar."));
  ASSERT_TRUE(programa.xlEsperarNoLog("tela remota: sessão do chamado 55 aberta"));

  xPasso("mensagem-em-voo");
  const std::string emVoo = "O sistema fecha sozinho";
  const std::string titulo = "Chat com Ana";
  ASSERT_TRUE(xoSonda({{"cmd", "escrever"}, {"janela", titulo}, {"indice", 1}, {"texto", emVoo}})
                  .value("ok", false));
  ASSERT_NO_FATAL_FAILURE(xClicar(titulo, "Enviar"));
  const TextoWs primeiro = xoChatEnviado(emVoo);
  ASSERT_FALSE(primeiro.mensagem.is_null()) << programa.xaLog();
  EXPECT_EQ(primeiro.conexao, 1);

  xPasso("queda");
  ASSERT_TRUE(
      servidor.xoComando({{"cmd", "ws_configurar"}, {"upgrade", "recusar"}}).value("ok", false));
  ASSERT_TRUE(servidor.xoComando({{"cmd", "ws_enviar"}, {"derrubar", true}}).value("ok", false));
  ASSERT_TRUE(xlEsperarTexto(kTituloJanela, "Suporte: Ana (reconectando ao servidor...)"))
      << xaTituloStatus();
  EXPECT_TRUE(xlEsperarTexto(kTituloJanela, "A tela remota fica fechada até o servidor voltar."));
  ASSERT_TRUE(xlEsperarTexto(titulo, "Sem conexão com o servidor: a mensagem pode não ter sido"))
      << xoJanela(titulo).dump();
  ASSERT_TRUE(xlEsperarAte([&] { return xoEntradaChat().value("valor", "") == emVoo; }))
      << xoJanela(titulo).dump();
  EXPECT_FALSE(xoBotaoEnviar().value("habilitado", true));
  ASSERT_TRUE(programa.xlEsperarNoLog("tela remota: sessão do chamado 55 encerrada"))
      << programa.xaLog();

  xPasso("reconexao");
  ASSERT_TRUE(
      servidor.xoComando({{"cmd", "ws_configurar"}, {"upgrade", "aceitar"}}).value("ok", false));
  TextoWs login;
  ASSERT_TRUE(xlEsperarAte(
      [&] {
        const auto logins = xoTextosWs(servidor, "autenticarCliente");
        if (logins.size() < 2) return false;
        login = logins[1];
        return true;
      },
      seconds(90)))
      << programa.xaLog();
  EXPECT_GT(login.conexao, primeiro.conexao);
  EXPECT_EQ(login.mensagem.value("token", ""), std::string(64, 'c'));
  ASSERT_TRUE(xlEsperarTexto(kTituloJanela, "Ana atendeu o chamado")) << xaTituloStatus();
  ASSERT_TRUE(xlEsperarAte([&] {
    return programa.xnNoLog("tela remota: sessão do chamado 55 aberta") == 2;
  })) << programa.xaLog();

  xPasso("chat-depois");
  // The message given back goes out again, on the new connection.
  ASSERT_NO_FATAL_FAILURE(xClicar(titulo, "Enviar"));
  TextoWs segundo;
  ASSERT_TRUE(xlEsperarAte([&] {
    const auto envios = xoTextosWs(servidor, "enviarChat");
    if (envios.empty() || envios.back().conexao != login.conexao) return false;
    segundo = envios.back();
    return true;
  })) << programa.xaLog();
  EXPECT_EQ(segundo.mensagem, (json{{"tipo", "enviarChat"}, {"chamadoId", 55}, {"texto", emVoo}}));
  xEnviar({{"tipo", "mensagemChat"},
           {"chamadoId", 55},
           {"id", 50},
           {"autor", "cliente"},
           {"nomeAutor", ""},
           {"texto", emVoo},
           {"criadoEm", "2026-05-04T09:05:00"}});
  ASSERT_TRUE(xlEsperarAte([&] { return xoEntradaChat().value("valor", "x").empty(); }));
  ASSERT_NO_FATAL_FAILURE(xChatDaAtendente("Entendi, vou ver a tela."));

  xPasso("tela-de-novo");
  xEnviar({{"tipo", "sinalTela"}, {"chamadoId", 55}, {"dados", {{"tipo", "pronto"}}}});
  TextoWs oferta;
  ASSERT_TRUE(xlEsperarAte(
      [&] {
        for (TextoWs& t : xoTextosWs(servidor, "sinalTela")) {
          if (t.mensagem["dados"].value("tipo", "") == "oferta") oferta = t;
        }
        return !oferta.mensagem.is_null();
      },
      seconds(60)))
      << programa.xaLog();
  EXPECT_EQ(oferta.conexao, login.conexao);
  EXPECT_EQ(oferta.mensagem.value("chamadoId", 0), 55);
  EXPECT_TRUE(xoTextosWs(servidor, "cancelarChamado").empty());
  const std::string log = programa.xaLog();
  EXPECT_EQ(log.find("do chamado 55 ignorad"), std::string::npos) << log;

  xPasso("fim");
  // Still the call in service: the end of the program cancels it itself.
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  int status = 0;
  ASSERT_TRUE(programa.xlEsperarFim(pid, status)) << programa.xaLog();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  // The server may read the last frame after the process ended.
  std::vector<TextoWs> cancelamentos;
  EXPECT_TRUE(xlEsperarAte([&] {
    cancelamentos = xoTextosWs(servidor, "cancelarChamado");
    return !cancelamentos.empty();
  }));
  ASSERT_EQ(cancelamentos.size(), 1u) << programa.xaLog();
  EXPECT_EQ(cancelamentos[0].mensagem.value("chamadoId", 0), 55);
}

}  // namespace
}  // namespace vantor::testes
