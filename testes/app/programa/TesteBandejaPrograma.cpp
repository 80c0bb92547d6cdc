// The whole program's close: with a notification-area host the close box
// hides the window and the program stays; without one the close ends it.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>

#include "base/Configuracao.h"
#include "base/InicioAutomatico.h"
#include "testes/app/programa/ProgramaTeste.h"
#include "testes/comum/gui/EsperaGui.h"
#include "testes/comum/gui/JanelasX11.h"

namespace vantor::testes {
namespace {

class ProgramaBandeja : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(programa.xlPronto());
    std::string erro;
    ASSERT_TRUE(programa.xlAtivar(erro)) << erro;
    ConfiguracaoLocal config(programa.pastaDados / "suporte.ini");
    ASSERT_TRUE(config.xlGravarInicioComWindows(true, erro)) << erro;
  }

  ProgramaTeste programa;
};

TEST_F(ProgramaBandeja, ComIconeFecharEsconde) {
  ASSERT_TRUE(programa.xlIniciarBandeja());
  const pid_t pid = programa.xnIniciarVisivel();
  // The start with the session is on: the entry names this executable.
  ASSERT_TRUE(xlEsperarAte([] { return !xaInicioComWindowsGravado().empty(); }));
  EXPECT_EQ(xaInicioComWindowsGravado(), xaLinhaInicioComWindows(SUPORTE_PROGRAMA_TESTE));

  ASSERT_TRUE(xlPedirFechamento(kTituloJanela));
  ASSERT_TRUE(xlEsperarAte([] { return xoJanelasPorTitulo(kTituloJanela).empty(); }));
  xBombearDurante(std::chrono::milliseconds(500));
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "o programa terminou ao fechar";
  EXPECT_EQ(programa.xnNoLog("app encerrado"), 0);

  ASSERT_EQ(kill(pid, SIGTERM), 0);
  ASSERT_TRUE(programa.xlEsperarFim(pid, status));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_EQ(programa.xnNoLog("app encerrado"), 1) << programa.xaLog();
  ConfiguracaoLocal relida(programa.pastaDados / "suporte.ini");
  std::string erro;
  EXPECT_TRUE(relida.xlCarregar(erro) && relida.ativado) << erro;
}

TEST_F(ProgramaBandeja, SemAreaDeNotificacaoFecharEncerra) {
  const pid_t pid = programa.xnIniciarVisivel();
  ASSERT_TRUE(xlPedirFechamento(kTituloJanela));
  int status = 0;
  ASSERT_TRUE(programa.xlEsperarFim(pid, status)) << programa.xaLog();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_EQ(programa.xnNoLog("app encerrado"), 1) << programa.xaLog();
}

}  // namespace
}  // namespace vantor::testes
