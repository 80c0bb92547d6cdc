// The self-update offer in the main window, on the test's clock: when it is
// asked, when it waits ("Depois", a task, a call), and a newer version
// offered at once during a postponement.

#include <gtest/gtest.h>

#include "app/ComplementoAtualizacao.h"
#include "app/ComplementosCompostos.h"
#include "testes/app/janelas/JanelaTeste.h"
#include "testes/comum/gui/EsperaGui.h"
#include "testes/comum/gui/RespostasPerguntas.h"

namespace vantor::testes {
namespace {

class OfertaAtualizacao : public JanelaTeste {
 protected:
  void SetUp() override {
    JanelaTeste::SetUp();
    const auto registro = complementos;
    ajustarDependencias = [this, registro](DependenciasJanela& deps) {
      deps.criarComplementos = [this, registro](JanelaPrincipal& j) {
        auto partes = std::make_unique<ComplementosCompostos>();
        partes->xAdicionar(std::make_unique<ComplementosFalsos>(registro));
        auto atualizacao = std::make_unique<ComplementoAtualizacao>(j);
        parte = atualizacao.get();
        partes->xAdicionar(std::move(atualizacao));
        return partes;
      };
    };
  }

  void xPublicar(const std::string& versao) {
    ASSERT_TRUE(servidor->xoComando({{"cmd", "limpar"}}).value("ok", false));
    ASSERT_TRUE(servidor->xlResponderJson("/baixar/info", 200,
                                          {{"arquivo", "SuporteVantor"},
                                           {"tamanho", 4096},
                                           {"sha256", std::string(64, 'a')},
                                           {"versao", versao}}));
  }
  // Runs the due query and waits for its result.
  void xConsultaDevida() {
    xAvancar(janela->xnProximaConsultaVersao() - agora);
    janela->xTique();
    ASSERT_TRUE(xlEsperarAte([&] { return !janela->consultandoVersao; }));
    xBombearEventos();
  }
  void xPronto() {
    xCriarJanela();
    janela->Show();
    xEsperarAutenticado();
    janela->xTique();  // the first authenticated tick: the first query in 20 s
    ASSERT_EQ(janela->xnProximaConsultaVersao(), agora + 20000);
  }

  ComplementoAtualizacao* parte = nullptr;
};

TEST_F(OfertaAtualizacao, DepoisAdiaEVersaoMaisNovaVemLogo) {
  RespostasPerguntas respostas;
  ASSERT_NO_FATAL_FAILURE(xPublicar("1.3.0"));
  ASSERT_NO_FATAL_FAILURE(xPronto());
  respostas.xResponder(false);  // "Depois"
  ASSERT_NO_FATAL_FAILURE(xConsultaDevida());
  ASSERT_TRUE(parte->xlVersaoNovaConhecida());
  janela->xTique();
  ASSERT_EQ(respostas.xoFeitas().size(), 1u);
  const Pergunta& pergunta = respostas.xoFeitas()[0];
  EXPECT_EQ(pergunta.pergunta, "Há uma versão nova do Suporte (1.3.0)");
  EXPECT_EQ(pergunta.detalhe,
            "Você está com a versão 1.2.1. Atualizar leva menos de um minuto: o Suporte baixa a "
            "versão nova, fecha e abre de novo sozinho.");
  EXPECT_EQ(pergunta.sim, "Atualizar agora");
  EXPECT_EQ(pergunta.nao, "Depois");
  EXPECT_FALSE(pergunta.naoPadrao);

  // Not again while it is postponed...
  xAvancar(3600000);
  janela->xTique();
  EXPECT_EQ(respostas.xoFeitas().size(), 1u);

  // ...but a newer version found meanwhile is offered at once.
  ASSERT_NO_FATAL_FAILURE(xPublicar("1.3.1"));
  respostas.xResponder(false);
  ASSERT_NO_FATAL_FAILURE(xConsultaDevida());
  janela->xTique();
  ASSERT_EQ(respostas.xoFeitas().size(), 2u);
  EXPECT_EQ(respostas.xoFeitas()[1].pergunta, "Há uma versão nova do Suporte (1.3.1)");
}

TEST_F(OfertaAtualizacao, SemOfertaDuranteTarefaENemParaVersaoIgual) {
  RespostasPerguntas respostas;
  ASSERT_NO_FATAL_FAILURE(xPublicar("1.2.2"));
  ASSERT_NO_FATAL_FAILURE(xPronto());
  ASSERT_NO_FATAL_FAILURE(xConsultaDevida());
  janela->tarefaEmAndamento = true;
  janela->xTique();
  EXPECT_TRUE(respostas.xoFeitas().empty());
  janela->tarefaEmAndamento = false;
  respostas.xResponder(false);  // "Depois", once the task is over
  janela->xTique();
  ASSERT_EQ(respostas.xoFeitas().size(), 1u);

  // The same version as this program: the known newer one is forgotten.
  ASSERT_NO_FATAL_FAILURE(xPublicar("1.2.1"));
  ASSERT_NO_FATAL_FAILURE(xConsultaDevida());
  EXPECT_FALSE(parte->xlVersaoNovaConhecida());
  xAvancar(ComplementoAtualizacao::kAdiarDepoisMs);
  janela->xTique();
  EXPECT_EQ(respostas.xoFeitas().size(), 1u);
}

}  // namespace
}  // namespace vantor::testes
