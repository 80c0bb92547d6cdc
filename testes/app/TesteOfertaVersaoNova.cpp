// The self-update part's query and offer: the published version asked on
// the schedule and what it makes known, when the offer's question is asked
// and when it waits, and "Depois" postponing it.

#include <gtest/gtest.h>

#include "base/Fabrica.h"
#include "testes/app/AtualizacaoLogicaTeste.h"

namespace vantor::testes {
namespace {

TEST_F(AtualizacaoLogica, ConsultaNoHorarioSoComConexao) {
  ASSERT_NO_FATAL_FAILURE(xPublicar("9.0.0"));
  xTique();
  sessao.relogio.xAvancar(3600000);
  xTique();
  EXPECT_FALSE(parte->xlConsultandoVersao());
  // The first authenticated tick sets the first query.
  sessao.xDefinirConexao(true);
  xTique();
  ASSERT_EQ(parte->xnProximaConsulta(), sessao.xnAgora() + sessao.fabrica.primeiraConsultaVersaoMs);
  sessao.relogio.xAvancar(sessao.fabrica.primeiraConsultaVersaoMs - 1);
  xTique();
  EXPECT_FALSE(parte->xlConsultandoVersao());
  sessao.relogio.xAvancar(1);
  xTique();
  // The shut-down waits for a query under way.
  EXPECT_TRUE(parte->xlConsultandoVersao());
  EXPECT_TRUE(parte->xlOcupado());
  ASSERT_TRUE(xlAte([&] { return !parte->xlConsultandoVersao(); }));
  EXPECT_FALSE(parte->xlOcupado());
  EXPECT_TRUE(parte->xlVersaoNovaConhecida());
  EXPECT_EQ(parte->xoAppPublicado().versao, "9.0.0");
}

// What the query finds decides what is known: a newer version is, the same
// or an older one forgets the newer one known, a failed query changes nothing.
TEST_F(AtualizacaoLogica, SoVersaoMaisNovaFicaConhecida) {
  struct Caso {
    const char* caso;
    std::string publicada;  // empty: the server fails
    bool conhecida;
    std::string versaoConhecida;
  };
  const Caso casos[] = {
      {"mais nova", "9.0.0", true, "9.0.0"},
      {"falha na consulta", "", true, "9.0.0"},
      {"a mesma deste programa", kVersaoApp, false, ""},
      {"outra mais nova", "9.0.1", true, "9.0.1"},
      {"mais velha", "0.0.1", false, ""},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.caso);
    if (caso.publicada.empty()) {
      ASSERT_TRUE(servidor->xoComando({{"cmd", "limpar"}}).value("ok", false));
      ASSERT_TRUE(servidor->xlResponderJson("/baixar/info", 500, {{"erro", "indisponível"}}));
    } else {
      ASSERT_NO_FATAL_FAILURE(xPublicar(caso.publicada));
    }
    ASSERT_NO_FATAL_FAILURE(xConsultar());
    EXPECT_EQ(parte->xlVersaoNovaConhecida(), caso.conhecida);
    if (caso.conhecida) {
      EXPECT_EQ(parte->xoAppPublicado().versao, caso.versaoConhecida);
    }
  }
}

// The offer waits for a quiet moment: no question from a nested tick, during
// a call, a task or an open request, nor in the shut-down.
TEST_F(AtualizacaoLogica, OfertaSoNumMomentoLivre) {
  ASSERT_NO_FATAL_FAILURE(xPublicar("9.0.0"));
  ASSERT_NO_FATAL_FAILURE(xConsultar());
  ASSERT_TRUE(parte->xlVersaoNovaConhecida());
  struct Caso {
    const char* caso;
    std::function<void(bool)> condicao;  // true: on; false: off again
    bool aninhado;
  };
  const Caso casos[] = {
      {"tique aninhado", [](bool) {}, true},
      {"chamando",
       [&](bool sim) {
         sessao.chamado.estado = sim ? EstadoChamado::Chamando : EstadoChamado::Livre;
       },
       false},
      {"na fila",
       [&](bool sim) {
         sessao.chamado.estado = sim ? EstadoChamado::EmFila : EstadoChamado::Livre;
       },
       false},
      {"em atendimento",
       [&](bool sim) {
         sessao.chamado.estado = sim ? EstadoChamado::EmAtendimento : EstadoChamado::Livre;
       },
       false},
      {"tarefa", [&](bool sim) { sessao.xoTarefa().xDefinirEmAndamento(sim); }, false},
      {"pedido aberto", [&](bool sim) { pedidoAberto = sim; }, false},
      {"outra pergunta aberta", [&](bool sim) { vista->outraPergunta = sim; }, false},
      {"encerrando", [&](bool sim) { sessao.encerrando = sim; }, false},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.caso);
    caso.condicao(true);
    xTique(caso.aninhado);
    EXPECT_EQ(xnPerguntas(), 0u);
    caso.condicao(false);
  }

  vista->respostas = {false};
  xTique();
  ASSERT_EQ(xnPerguntas(), 1u);
  const Pergunta& pergunta = vista->feitas[0];
  EXPECT_EQ(pergunta.pergunta, "Há uma versão nova do Suporte (9.0.0)");
  EXPECT_EQ(pergunta.detalhe, std::string("Você está com a versão ") + kVersaoApp +
                                  ". Atualizar leva menos de um minuto: o Suporte baixa a versão "
                                  "nova, fecha e abre de novo sozinho.");
  EXPECT_EQ(pergunta.sim, "Atualizar agora");
  EXPECT_EQ(pergunta.nao, "Depois");
}

// The question is a modal box: the tick only posts its turn (once, however
// many ticks pass before it), and the question opens there, outside the
// tick's round over the parts; a change in between is seen there.
TEST_F(AtualizacaoLogica, PerguntaAbreForaDoTique) {
  ASSERT_NO_FATAL_FAILURE(xPublicar("9.0.0"));
  ASSERT_NO_FATAL_FAILURE(xConsultar());
  vista->respostas = {false, false};
  parte->xTique(sessao.xnAgora(), false);
  parte->xTique(sessao.xnAgora(), false);
  EXPECT_EQ(xnPerguntas(), 0u);
  sessao.xRodarPostadosAgora();
  EXPECT_EQ(xnPerguntas(), 1u);

  sessao.relogio.xAvancar(ComplementoAtualizacao::kAdiarDepoisMs);
  parte->xTique(sessao.xnAgora(), false);
  sessao.chamado.estado = EstadoChamado::Chamando;
  sessao.xRodarPostadosAgora();
  EXPECT_EQ(xnPerguntas(), 1u);
}

// "Depois" holds the offer for a day; a newer version is offered at once;
// one question at a time, though ticks go on while it waits.
TEST_F(AtualizacaoLogica, DepoisAdiaUmDia) {
  ASSERT_NO_FATAL_FAILURE(xPublicar("9.0.0"));
  ASSERT_NO_FATAL_FAILURE(xConsultar());
  vista->aoPerguntar = [&] { xTique(); };
  vista->respostas = {false};
  xTique();
  ASSERT_EQ(xnPerguntas(), 1u);
  EXPECT_EQ(vista->barraAndamento, -1);  // nothing downloads

  ASSERT_NO_FATAL_FAILURE(xAdiadaPor(ComplementoAtualizacao::kAdiarDepoisMs));

  ASSERT_NO_FATAL_FAILURE(xPublicar("9.0.1"));
  ASSERT_NO_FATAL_FAILURE(xConsultar());
  vista->respostas = {false};
  xTique();
  ASSERT_EQ(xnPerguntas(), 3u);
  EXPECT_EQ(vista->feitas[2].pergunta, "Há uma versão nova do Suporte (9.0.1)");
}

}  // namespace
}  // namespace vantor::testes
