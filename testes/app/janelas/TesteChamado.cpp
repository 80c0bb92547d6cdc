// Scripted support sessions against the local support server: what the
// server receives and what the status line shows at each step. The window's
// clock is the test's, so the 30 s and 60 s limits pass in no time; ticks are
// run by the test (the timer's period is an hour) except where the timer
// itself is the subject.

#include <gtest/gtest.h>
#include <wx/button.h>

#include "dialogos/Pergunta.h"
#include "testes/app/janelas/JanelaTeste.h"
#include "testes/comum/gui/EsperaGui.h"
#include "testes/comum/gui/RespostasPerguntas.h"

namespace vantor::testes {
namespace {

using json = nlohmann::json;

class Chamado : public JanelaTeste {
 protected:
  void xProntoComAtendentes() {
    xCriarJanela();
    janela->Show();
    xEsperarAutenticado();
    xEnviar({{"tipo", "listaAtendentes"},
             {"atendentes",
              {{{"id", 11}, {"nome", "Ana"}, {"online", true}, {"ocupada", false}},
               {{"id", 12}, {"nome", "Bia"}, {"online", true}, {"ocupada", true}}}}});
  }
  void xChamar(const char* rotulo, int atendenteId) {
    ASSERT_TRUE(xlClicar(xoAcharPorRotulo(janela, wxString::FromUTF8(rotulo))));
    xBombearEventos();
    EXPECT_EQ(xoProxima("chamarAtendente"),
              (json{{"tipo", "chamarAtendente"}, {"atendenteId", atendenteId}}));
  }
};

TEST_F(Chamado, FilaAceitoTransferidoEEncerradoPelaAtendente) {
  xProntoComAtendentes();
  xChamar("Bia — ocupada (entra na fila)", 12);
  EXPECT_EQ(xaTitulo(), "Chamando a atendente...");

  xEnviar({{"tipo", "chamadoEmFila"}, {"chamadoId", 501}, {"posicao", 2}});
  EXPECT_EQ(xaTitulo(), "Aguardando na fila (posição 2)");
  EXPECT_EQ(xaDetalhe(), "Enquanto espera, você pode adiantar o assunto pelo chat com Bia.");
  EXPECT_TRUE(janela->xoBotaoDesconectar()->IsEnabled());

  xEnviar({{"tipo", "chamadoAceito"},
           {"chamadoId", 501},
           {"atendenteNome", "Bia"},
           {"iceServers", {{{"urls", {"stun:127.0.0.1:3478"}}}}}});
  EXPECT_EQ(xaTitulo(), "Bia atendeu o chamado");
  EXPECT_EQ(xaDetalhe(), "Preparando a tela remota...");
  EXPECT_EQ(motor->chamadas, std::vector<std::string>{"iniciar 501 1"});

  xEnviar({{"tipo", "chamadoAceito"},
           {"chamadoId", 501},
           {"atendenteNome", "Carla"},
           {"iceServers", json::array()}});
  EXPECT_EQ(xaTitulo(), "Atendimento transferido para Carla");
  EXPECT_EQ(xaDetalhe(), "Preparando a tela remota para Carla...");
  EXPECT_EQ(motor->chamadas,
            (std::vector<std::string>{"iniciar 501 1", "encerrar", "iniciar 501 0"}));

  xEnviar({{"tipo", "sessaoEncerrada"}, {"chamadoId", 501}});
  EXPECT_EQ(xaTitulo(), "Pronto para receber o suporte");
  EXPECT_EQ(motor->chamadas.back(), "encerrar");
  xBombearEventos();
  // The rating is asked for after the end of a call in service, once.
  EXPECT_EQ(
      std::count(complementos->chamadas.begin(), complementos->chamadas.end(), "avaliar 501 Carla"),
      1);
  // The server heard only the request: nothing was cancelled.
  EXPECT_EQ(xoTiposRecebidos(), std::vector<std::string>{"chamarAtendente"});
}

TEST_F(Chamado, ClienteDesisteNaFila) {
  xProntoComAtendentes();
  xChamar("Ana — livre", 11);
  xEnviar({{"tipo", "chamadoEmFila"}, {"chamadoId", 502}, {"posicao", 1}});
  ASSERT_TRUE(xlClicar(janela->xoBotaoDesconectar()));
  EXPECT_EQ(xoProxima("cancelarChamado"), (json{{"tipo", "cancelarChamado"}, {"chamadoId", 502}}));
  EXPECT_EQ(xaTitulo(), "Pronto para receber o suporte");
  EXPECT_FALSE(janela->xoBotaoDesconectar()->IsEnabled());
  // A call given up in the queue gets no rating.
  xEnviar({{"tipo", "sessaoEncerrada"}, {"chamadoId", 502}});
  for (const std::string& chamada : complementos->chamadas) {
    EXPECT_EQ(chamada.rfind("avaliar", 0), std::string::npos) << chamada;
  }
  EXPECT_EQ(xoTiposRecebidos(), (std::vector<std::string>{"chamarAtendente", "cancelarChamado"}));
}

TEST_F(Chamado, SemRespostaEm30SegundosERespostaAtrasadaCancelada) {
  xProntoComAtendentes();
  xChamar("Ana — livre", 11);
  xAvancar(30000);
  janela->xTique();
  EXPECT_EQ(xaTitulo(), "Chamando a atendente...");  // exactly 30 s is not past the limit
  xAvancar(1);
  janela->xTique();
  EXPECT_EQ(xaTitulo(), "Pronto para receber o suporte");
  EXPECT_EQ(xaDetalhe(), "A atendente não respondeu. Tente chamar de novo.");
  // The answer that comes late is cancelled at the server.
  xEnviar({{"tipo", "chamadoEmFila"}, {"chamadoId", 503}, {"posicao", 1}});
  EXPECT_EQ(xoProxima("cancelarChamado"), (json{{"tipo", "cancelarChamado"}, {"chamadoId", 503}}));
  EXPECT_EQ(xaTitulo(), "Pronto para receber o suporte");
}

TEST_F(Chamado, ConexaoPerdidaMaisDe60SegundosNoAtendimento) {
  xProntoComAtendentes();
  xChamar("Ana — livre", 11);
  xEnviar({{"tipo", "chamadoAceito"},
           {"chamadoId", 504},
           {"atendenteNome", "Ana"},
           {"iceServers", json::array()}});
  ASSERT_EQ(xaTitulo(), "Ana atendeu o chamado");

  // The server goes away and refuses new connections for now.
  servidor->xoComando({{"cmd", "ws_configurar"}, {"upgrade", "recusar"}});
  servidor->xoComando({{"cmd", "ws_enviar"}, {"derrubar", true}});
  ASSERT_TRUE(
      xlEsperarAte([&] { return janela->xoSessao().xoEstadoWs() != EstadoWs::autenticado; }));
  xBombearEventos();
  EXPECT_EQ(xaTitulo(), "Suporte: Ana (reconectando ao servidor...)");
  EXPECT_TRUE(janela->xoBotaoDesconectar()->IsEnabled());
  EXPECT_EQ(motor->chamadas.back(), "encerrar");

  xAvancar(60000);
  janela->xTique();
  EXPECT_EQ(janela->xoSessao().xoChamado().estado,
            EstadoChamado::EmAtendimento);  // not past the limit
  xAvancar(1);
  janela->xTique();
  EXPECT_EQ(janela->xoSessao().xoChamado().estado, EstadoChamado::Livre);
  EXPECT_EQ(xaTitulo(), "Conectando ao servidor de suporte...");
  const std::string aviso =
      "A conexão com o servidor caiu durante o suporte; o acesso remoto foi encerrado por "
      "segurança.";
  EXPECT_EQ(janela->xoSessao().xaAvisoStatus(), aviso);

  // Back on line: the cancellation kept for the call goes out after the login.
  servidor->xoComando({{"cmd", "ws_configurar"}, {"upgrade", "aceitar"}});
  ASSERT_TRUE(xlEsperarAte([&] { return janela->xoSessao().xoEstadoWs() == EstadoWs::autenticado; },
                           std::chrono::seconds(20)));
  EXPECT_EQ(xoProxima("cancelarChamado"), (json{{"tipo", "cancelarChamado"}, {"chamadoId", 504}}));
  xBombearEventos();
  EXPECT_EQ(xaTitulo(), "Pronto para receber o suporte");
  EXPECT_EQ(xaDetalhe(), aviso);  // shown once connected again
}

// The customer gives a sent request up, then calls again: the server's late
// "erro" answers the first request and leaves the new one alone.
TEST_F(Chamado, ErroAtrasadoDeUmPedidoDesistido) {
  xProntoComAtendentes();
  xChamar("Ana — livre", 11);
  // "Desconectar" is only enabled in the queue or in service; the call flow
  // gives a request up the same way.
  janela->xoSessao().xAoDesconectar();
  EXPECT_EQ(xaTitulo(), "Pronto para receber o suporte");
  xChamar("Ana — livre", 11);
  xEnviar({{"tipo", "erro"}, {"codigo", "atendenteIndisponivel"}, {"mensagem", "indisponível"}});
  EXPECT_EQ(xaTitulo(), "Chamando a atendente...");
  EXPECT_EQ(janela->xoSessao().xaAvisoStatus(), "");
  // The next error is the answer to the new request.
  xEnviar({{"tipo", "erro"}, {"codigo", "atendenteIndisponivel"}, {"mensagem", "Ana saiu."}});
  EXPECT_EQ(xaTitulo(), "Pronto para receber o suporte");
  EXPECT_EQ(xaDetalhe(), "Ana saiu.");
  EXPECT_EQ(xoTiposRecebidos(), (std::vector<std::string>{"chamarAtendente", "chamarAtendente"}));
}

TEST_F(Chamado, CliqueSemConexaoNaoChama) {
  servidor->xoComando({{"cmd", "ws_configurar"}, {"login", "ignorar"}});
  xCriarJanela();
  janela->xoSessao().xAoClicarAtendente(11, "Ana");
  EXPECT_EQ(janela->xoSessao().xoChamado().estado, EstadoChamado::Livre);
  EXPECT_EQ(xaTitulo(), "Conectando ao servidor de suporte...");
}

// A modal question opened from a tick runs a nested event loop. Where the
// timer fires again inside it (the toolkit on GTK holds a timer back while its
// own handler runs; other loops do not), the inner ticks keep the call's
// clock going but never ask a question of their own. The test runs the inner
// ticks itself, from inside the question the real timer's tick opened.
TEST_F(Chamado, TiqueReentranteDuranteUmaPergunta) {
  RespostasPerguntas respostas;
  respostas.xResponder(false);
  int perguntas = 0;
  bool armado = false;  // the question waits for the attendant list
  complementos->aoPerguntarAtualizacao = [&] {
    if (!armado || perguntas++ > 0) return;
    xlPerguntar(janela, "Instalar a versão nova?", "", "Instalar", "Depois", false, 0);
  };
  int ofertasDentro = -1;
  respostas.aoPerguntar = [&](const Pergunta&) {
    janela->xoSessao().xAoClicarAtendente(11, "Ana");
    xAvancar(30001);
    const int ofertas = complementos->ofertas;
    janela->xTique();
    janela->xTique();
    xBombearEventos();
    ofertasDentro = complementos->ofertas - ofertas;
  };
  xCriarJanela(true, /*periodoMs=*/20);
  janela->Show();
  xEsperarAutenticado();
  xEnviar({{"tipo", "listaAtendentes"},
           {"atendentes", {{{"id", 11}, {"nome", "Ana"}, {"online", true}, {"ocupada", false}}}}});
  armado = true;
  // The ticks run on the test's clock: it moves one period at a time.
  ASSERT_TRUE(xlEsperarAte([&] {
    if (perguntas == 0) xAvancar(20);
    return perguntas > 0 && respostas.xnPendentes() == 0;
  }));
  EXPECT_EQ(respostas.xoFeitas().size(), 1u);
  EXPECT_EQ(ofertasDentro, 0);
  EXPECT_EQ(janela->xoSessao().xaAvisoStatus(), "A atendente não respondeu. Tente chamar de novo.");
  EXPECT_EQ(xaTitulo(), "Pronto para receber o suporte");
  // The timer still runs after the question.
  const int tiques = complementos->tiques;
  EXPECT_TRUE(xlEsperarAte([&] {
    xAvancar(20);
    return complementos->tiques > tiques + 2;
  }));
  // The ticks go on until the window goes: they no longer reach this test's
  // locals.
  complementos->aoPerguntarAtualizacao = nullptr;
}

}  // namespace
}  // namespace vantor::testes
