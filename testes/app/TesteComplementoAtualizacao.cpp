// The self-update part's logic on the session's and the window's doubles, a
// double of what it shows and the local support server: the published
// version asked on the schedule, when the offer is made and when it waits,
// "Depois" and a failed download postponing it, and the shut-down cutting
// every step short. The offer and the "Andamento" box in the real window are
// in janelas/TesteOfertaAtualizacao.cpp; the swap of the program and the
// restart, in the whole program's tests. No download here ever succeeds: a
// success would swap the running test program.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/ComplementoAtualizacao.h"
#include "testes/app/AnfitriaoComplementosDuplo.h"
#include "testes/app/SessaoComplementosDupla.h"
#include "testes/app/VersaoPublicadaTeste.h"
#include "testes/app/VistaAtualizacaoDupla.h"
#include "testes/comum/Espera.h"
#include "testes/comum/PastaTeste.h"
#include "testes/comum/ServidorTeste.h"

namespace vantor::testes {
namespace {

class AtualizacaoLogica : public PastaTeste {
 protected:
  void SetUp() override {
    PastaTeste::SetUp();
    servidor = std::make_unique<ServidorTeste>();
    ASSERT_TRUE(servidor->xlAtivo()) << servidor->xaErro();
    sessao.fabrica.urlServidor = servidor->xaUrl();
    sessao.pastaTemporaria = pasta;  // where the download goes
    // The queries of the schedule only where a test connects: the others
    // move the clock by hours and query when they say.
    sessao.xDefinirConexao(false);
    auto dupla = std::make_unique<VistaAtualizacaoDupla>();
    vista = dupla.get();
    parte = std::make_unique<ComplementoAtualizacao>(sessao, janela, std::move(dupla),
                                                     [this] { return pedidoAberto; });
  }
  void TearDown() override {
    // The download's worker posts to the session: over before it goes.
    sessao.xoTarefa().xJuntar();
  }

  void xPublicar(const std::string& versao) { xPublicarVersao(*servidor, versao); }
  // Posted calls run on this thread (the UI thread's part) until `condicao`.
  bool xlAte(const std::function<bool()>& condicao) {
    return xlEsperar([&] {
      sessao.xRodarPostados();
      return condicao();
    });
  }
  // A query now, and its result back.
  void xConsultar() {
    parte->xConsultarVersaoApp();
    ASSERT_TRUE(xlAte([&] { return !parte->xlConsultandoVersao(); }));
  }
  void xTique(bool aninhado = false) { parte->xTique(sessao.xnAgora(), aninhado); }
  // The offer held exactly `ms` from now: no question before, one then
  // (answered "Depois").
  void xAdiadaPor(std::int64_t ms) {
    const std::size_t antes = xnPerguntas();
    sessao.relogio.xAvancar(ms - 1);
    xTique();
    EXPECT_EQ(xnPerguntas(), antes);
    sessao.relogio.xAvancar(1);
    vista->respostas = {false};
    xTique();
    EXPECT_EQ(xnPerguntas(), antes + 1);
  }
  std::size_t xnPerguntas() const { return vista->feitas.size(); }

  std::unique_ptr<ServidorTeste> servidor;
  SessaoComplementosDupla sessao;
  AnfitriaoComplementosDuplo janela;
  bool pedidoAberto = false;
  VistaAtualizacaoDupla* vista = nullptr;  // owned by the part
  std::unique_ptr<ComplementoAtualizacao> parte;
};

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
      {"chamando", [&](bool sim) {
         sessao.chamado.estado = sim ? EstadoChamado::Chamando : EstadoChamado::Livre;
       }, false},
      {"na fila", [&](bool sim) {
         sessao.chamado.estado = sim ? EstadoChamado::EmFila : EstadoChamado::Livre;
       }, false},
      {"em atendimento", [&](bool sim) {
         sessao.chamado.estado = sim ? EstadoChamado::EmAtendimento : EstadoChamado::Livre;
       }, false},
      {"tarefa", [&](bool sim) { sessao.xoTarefa().xDefinirEmAndamento(sim); }, false},
      {"pedido aberto", [&](bool sim) { pedidoAberto = sim; }, false},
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

// "Atualizar agora": the download takes the task worker with its progress in
// sight; its failure shows in red, frees the worker and holds the offer for
// an hour. The file downloaded is not left behind.
TEST_F(AtualizacaoLogica, FalhaNoDownloadApareceEAdiaUmaHora) {
  ASSERT_NO_FATAL_FAILURE(xPublicar("9.0.0"));
  ASSERT_TRUE(servidor->xlResponderJson("/baixar", 500, {{"erro", "indisponível"}}));
  ASSERT_NO_FATAL_FAILURE(xConsultar());
  vista->respostas = {true};
  const int atualizacoes = janela.atualizacoes;
  xTique();
  ASSERT_EQ(xnPerguntas(), 1u);
  ASSERT_TRUE(sessao.xoTarefa().xlEmAndamento());
  EXPECT_EQ(vista->textoAndamento, "Baixando a versão nova do Suporte (9.0.0)...");
  EXPECT_EQ(vista->barraAndamento, 0);
  EXPECT_EQ(vista->andamentoMostrado, 1);
  EXPECT_GT(janela.atualizacoes, atualizacoes);  // the window shows the task
  // No second download while this one runs.
  parte->xAtualizarApp();
  EXPECT_EQ(vista->andamentoMostrado, 1);

  ASSERT_TRUE(xlAte([&] { return !sessao.xoTarefa().xlEmAndamento(); }));
  EXPECT_EQ(vista->textoAndamento, "Não deu para atualizar o Suporte: servidor respondeu 500");
  EXPECT_EQ(vista->corAndamento, wxColour(170, 30, 30));
  EXPECT_EQ(vista->barraAndamento, 0);
  EXPECT_EQ(vista->andamentoMostrado, 2);
  EXPECT_FALSE(std::filesystem::exists(pasta / "novo-9.0.0"));

  ASSERT_NO_FATAL_FAILURE(xAdiadaPor(ComplementoAtualizacao::kAdiarFalhaMs));
}

// The shut-down cuts each step short: a query's result, the answer to the
// question and the end of a download change nothing any more (the task's
// slot is freed all the same).
TEST_F(AtualizacaoLogica, EncerramentoCortaCadaEtapa) {
  ASSERT_NO_FATAL_FAILURE(xPublicar("9.0.0"));
  parte->xConsultarVersaoApp();
  sessao.encerrando = true;
  ASSERT_TRUE(xlAte([&] { return !parte->xlConsultandoVersao(); }));
  EXPECT_FALSE(parte->xlVersaoNovaConhecida());

  sessao.encerrando = false;
  ASSERT_NO_FATAL_FAILURE(xConsultar());
  // "Atualizar agora" as the program closes: nothing downloads.
  vista->aoPerguntar = [&] { sessao.encerrando = true; };
  vista->respostas = {true};
  xTique();
  ASSERT_EQ(xnPerguntas(), 1u);
  EXPECT_FALSE(sessao.xoTarefa().xlEmAndamento());
  EXPECT_EQ(vista->barraAndamento, -1);

  // A download the shut-down overtakes.
  sessao.encerrando = false;
  vista->aoPerguntar = nullptr;
  ASSERT_TRUE(servidor->xlResponderJson("/baixar", 500, {{"erro", "indisponível"}}));
  vista->respostas = {true};
  xTique();
  ASSERT_TRUE(sessao.xoTarefa().xlEmAndamento());
  sessao.encerrando = true;
  ASSERT_TRUE(xlAte([&] { return !sessao.xoTarefa().xlEmAndamento(); }));
  EXPECT_EQ(vista->textoAndamento, "Baixando a versão nova do Suporte (9.0.0)...");
  parte->xFinalizar(EtapaFinal::trabalhadores);
}

}  // namespace
}  // namespace vantor::testes
