// The self-update part's download of a user install and the shut-down: a
// failed download postponing the offer, and the shut-down cutting every step
// short. No download here ever succeeds: a success would swap the running
// test program.

#include <gtest/gtest.h>

#include <filesystem>

#include "testes/app/AtualizacaoLogicaTeste.h"

namespace vantor::testes {
namespace {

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
  EXPECT_EQ(vista->corAndamento, CorTexto(170, 30, 30));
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
