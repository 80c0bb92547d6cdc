// The ends that come from outside (SIGTERM, SIGINT, SIGHUP) while each
// window or dialog of a support session is open: the rating dialog after a
// call (a modal dialog of a part), the chat window, the self-update offer (a
// question a part asks on its own) and the main window during a call. The
// program ends with 0 every time, which a sanitizer's report (a use after
// free, a leak) would have turned into another status, and its log has no
// crash. The windows before the main window's (enrolment, first-run
// question) are in TesteSinaisPrograma.cpp.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <functional>
#include <string>
#include <utility>

#include "testes/app/VersaoPublicadaTeste.h"
#include "testes/app/programa/CenarioPrograma.h"
#include "testes/comum/gui/EsperaGui.h"
#include "testes/comum/gui/JanelasX11.h"

namespace vantor::testes {
namespace {

class SinaisComJanela : public CenarioPrograma,
                        public testing::WithParamInterface<const char*> {
 protected:
  // An enrolled program started and logged in, its main window up.
  void xIniciarAtivado() {
    xPasso("inicio");
    ASSERT_TRUE(programa.xlPronto());
    ASSERT_TRUE(servidor.xlAtivo()) << servidor.xaErro();
    std::string erro;
    ASSERT_TRUE(programa.xlAtivar(erro)) << erro;
    pid = programa.xnIniciar({});
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(xoProxima("autenticarCliente", kEsperaPrograma).is_object())
        << programa.xaEstado(pid) << "\n"
        << programa.xaLog();
    ASSERT_TRUE(xlEsperarAte([&] { return !xoJanela(kTituloJanela).is_null(); }));
  }
  void xEmAtendimento() {
    ASSERT_NO_FATAL_FAILURE(xEnviarAtendentes());
    ASSERT_NO_FATAL_FAILURE(xChamar("Ana — livre", 11));
    ASSERT_NO_FATAL_FAILURE(xAceito(++chamadoSeguinte, "Ana"));
  }
  // The open window, then each signal in turn on a copy of its own.
  void xCadaSinal(const std::function<void()>& abrir) {
    constexpr std::pair<int, const char*> kSinaisJanela[] = {
        {SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};
    for (const auto& [numero, nome] : kSinaisJanela) {
      SCOPED_TRACE(nome);
      ASSERT_NO_FATAL_FAILURE(xIniciarAtivado());
      ASSERT_NO_FATAL_FAILURE(abrir());
      xPasso(std::string("sinal-") + nome);
      const std::string recebido = std::string("sinal ") + nome + " recebido";
      const int antes = programa.xnNoLog(recebido);
      ASSERT_EQ(kill(pid, numero), 0);
      int status = 0;
      ASSERT_TRUE(programa.xlEsperarFim(pid, status)) << programa.xaLog();
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
          << programa.xaEstado(pid) << "\n"
          << programa.xaLog();
      EXPECT_EQ(programa.xnNoLog(recebido), antes + 1) << programa.xaLog();
      EXPECT_EQ(programa.xnNoLog("QUEDA"), 0) << programa.xaLog();
      if (HasFailure()) return;
    }
  }
  std::int64_t chamadoSeguinte = 700;
};

TEST_P(SinaisComJanela, TerminaComZero) {
  const std::string janela = GetParam();
  if (janela == "avaliação") {
    xCadaSinal([&] {
      ASSERT_NO_FATAL_FAILURE(xEmAtendimento());
      // The rating dialog, a modal dialog of its part, is left open.
      ASSERT_NO_FATAL_FAILURE(xEncerradoPelaAtendente());
    });
  } else if (janela == "chat") {
    xCadaSinal([&] {
      ASSERT_NO_FATAL_FAILURE(xEmAtendimento());
      ASSERT_NO_FATAL_FAILURE(xAbrirChat());
    });
  } else if (janela == "atendimento") {
    xCadaSinal([&] { ASSERT_NO_FATAL_FAILURE(xEmAtendimento()); });
  } else if (janela == "oferta de atualização") {
    // The query runs 2 s after the login in the test copy; its question is
    // a native box titled "Suporte".
    ASSERT_NO_FATAL_FAILURE(xPublicarVersao(servidor, xaVersaoSeguinte()));
    xCadaSinal([&] {
      xPasso("oferta");
      ASSERT_TRUE(xlEsperarAte([] { return !xoJanelasPorTitulo("Suporte").empty(); },
                               std::chrono::seconds(120)))
          << programa.xaLog();
    });
  } else {
    FAIL() << "janela sem passos: " << janela;
  }
}

INSTANTIATE_TEST_SUITE_P(Janelas, SinaisComJanela,
                         testing::Values("avaliação", "chat", "atendimento",
                                         "oferta de atualização"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           const std::string nome = info.param;
                           if (nome == "avaliação") return std::string("Avaliacao");
                           if (nome == "chat") return std::string("Chat");
                           if (nome == "atendimento") return std::string("Atendimento");
                           return std::string("OfertaAtualizacao");
                         });

}  // namespace
}  // namespace vantor::testes
