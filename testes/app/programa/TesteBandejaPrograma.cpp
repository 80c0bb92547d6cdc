// The whole program's close: with a notification-area host the close box
// hides the window and the program stays; without one the close ends it, or
// minimises the window when it was started hidden. A second start brings
// the first copy's window back, hidden or not; under a window manager a
// minimised window comes back restored and active, from a second start or
// from a left click on the icon.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "base/Catalogo.h"
#include "base/Configuracao.h"
#include "base/InicioAutomatico.h"
#include "testes/app/programa/CenarioPrograma.h"
#include "testes/app/programa/ProgramaTeste.h"
#include "testes/comum/gui/EsperaGui.h"
#include "testes/comum/gui/JanelasX11.h"

namespace vantor::testes {
namespace {

// The program's first line when it starts to end.
const char* const kInicioDoFim = "encerrando: aguardando backup";
// The close that minimises the window (no notification area to hide in).
const char* const kFecharMinimiza = "fechar: sem ícone perto do relógio; a janela minimiza";

class ProgramaBandeja : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(programa.xlPronto());
    std::string erro;
    ASSERT_TRUE(programa.xlAtivar(erro)) << erro;
    ConfiguracaoLocal config(programa.pastaDados / "suporte.ini", xoCatalogoCompilado());
    ASSERT_TRUE(config.xlGravarInicioComWindows(true, erro)) << erro;
    // No session bus, so no StatusNotifierWatcher: the display's tray host
    // (when the test starts one) is the only notification area.
    if (const char* antes = std::getenv("DBUS_SESSION_BUS_ADDRESS")) barramentoAntes = antes;
    setenv("DBUS_SESSION_BUS_ADDRESS",
           ("unix:path=" + (programa.pasta / "sem-barramento").string()).c_str(), 1);
  }
  void TearDown() override {
    if (barramentoAntes) {
      setenv("DBUS_SESSION_BUS_ADDRESS", barramentoAntes->c_str(), 1);
    } else {
      unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
  }

  ProgramaTeste programa;
  std::optional<std::string> barramentoAntes;
};

TEST_F(ProgramaBandeja, ComIconeFecharEsconde) {
  ASSERT_TRUE(programa.xlIniciarBandeja());
  const pid_t pid = programa.xnIniciarVisivel();
  // The start with the session is on: the entry names this executable.
  ASSERT_TRUE(
      xlEsperarAte([] { return !xaInicioComWindowsGravado().empty(); }, kEsperaPrograma));
  EXPECT_EQ(xaInicioComWindowsGravado(), xaLinhaInicioComWindows(SUPORTE_PROGRAMA_TESTE));

  // The close waits for the rest of the start (the icon, the pages) on the
  // program's UI thread.
  ASSERT_TRUE(xlPedirFechamento(kTituloJanela));
  ASSERT_TRUE(
      xlEsperarAte([] { return xoJanelasPorTitulo(kTituloJanela).empty(); }, kEsperaPrograma));
  // Hidden, not ending: an end logs its start before its window goes.
  EXPECT_EQ(programa.xnNoLog(kInicioDoFim), 0) << programa.xaLog();
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "o programa terminou ao fechar";
  EXPECT_EQ(programa.xnNoLog("app encerrado"), 0);

  ASSERT_EQ(kill(pid, SIGTERM), 0);
  ASSERT_TRUE(programa.xlEsperarFim(pid, status));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_EQ(programa.xnNoLog("app encerrado"), 1) << programa.xaLog();
  ConfiguracaoLocal relida(programa.pastaDados / "suporte.ini", xoCatalogoCompilado());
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

// Hidden next to the clock: a second start shows the first copy's window
// (no "O Suporte já está aberto." box, which would keep it running).
TEST_F(ProgramaBandeja, SegundaCopiaMostraAJanelaEscondida) {
  ASSERT_TRUE(programa.xlIniciarBandeja());
  const pid_t primeira = programa.xnIniciar({"--bandeja"});
  ASSERT_GT(primeira, 0);
  // Written once the start is over.
  ASSERT_TRUE(xlEsperarAte([] { return !xaInicioComWindowsGravado().empty(); }, kEsperaPrograma))
      << programa.xaLog();
  EXPECT_TRUE(xoJanelasPorTitulo(kTituloJanela).empty());

  ASSERT_TRUE(programa.xlSegundaCopiaCede());
  EXPECT_TRUE(programa.xlEsperarJanela()) << programa.xaLog();
  int status = 0;

  ASSERT_EQ(kill(primeira, SIGTERM), 0);
  ASSERT_TRUE(programa.xlEsperarFim(primeira, status));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

// Without a notification area the hidden start shows the window asking to be
// minimised, its close leaves the program running, and a second start goes
// to it instead of saying it is already open.
TEST_F(ProgramaBandeja, SemAreaDeNotificacaoIniciaMinimizadaESegundaCopiaAcha) {
  const pid_t primeira = programa.xnIniciar({"--bandeja"});
  ASSERT_GT(primeira, 0);
  ASSERT_TRUE(programa.xlEsperarJanela()) << programa.xaLog();
  const auto janelas = xoJanelasPorTitulo(kTituloJanela);
  ASSERT_EQ(janelas.size(), 1u);
  EXPECT_TRUE(xlPedeInicioMinimizado(janelas.front()));
  ASSERT_TRUE(
      xlEsperarAte([] { return !xaInicioComWindowsGravado().empty(); }, kEsperaPrograma));
  EXPECT_EQ(programa.xnNoLog("a janela minimiza em vez de esconder"), 1) << programa.xaLog();

  // The close handler logs its choice before it minimises: once that line is
  // there, an end would already have logged its start.
  ASSERT_TRUE(xlPedirFechamento(kTituloJanela));
  ASSERT_TRUE(programa.xlEsperarNoLog(kFecharMinimiza)) << programa.xaLog();
  EXPECT_EQ(programa.xnNoLog(kFecharMinimiza), 1) << programa.xaLog();
  EXPECT_EQ(programa.xnNoLog(kInicioDoFim), 0) << programa.xaLog();
  int status = 0;
  EXPECT_EQ(waitpid(primeira, &status, WNOHANG), 0) << "o programa terminou ao fechar";

  ASSERT_TRUE(programa.xlSegundaCopiaCede());
  EXPECT_TRUE(xoJanelasPorTitulo("Suporte").empty());

  ASSERT_EQ(kill(primeira, SIGTERM), 0);
  ASSERT_TRUE(programa.xlEsperarFim(primeira, status));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

// Under a window manager the user minimises the window; the window is back
// when it is normal again (WM_STATE), mapped and the active one.
class ProgramaMinimizado : public ProgramaBandeja {
 protected:
  // Starts the program shown, waits for the end of its start, and minimises
  // its window (the test fails fatally on the way otherwise).
  void xIniciarEMinimizar(bool comBandeja) {
    ASSERT_TRUE(programa.xlIniciarGerenciadorJanelas());
    if (comBandeja) {
      ASSERT_TRUE(programa.xlIniciarBandeja());
    }
    pid = programa.xnIniciarVisivel();
    ASSERT_GT(pid, 0);
    // Written once the start is over (icon included).
    ASSERT_TRUE(
        xlEsperarAte([] { return !xaInicioComWindowsGravado().empty(); }, kEsperaPrograma))
        << programa.xaLog();
    // The window manager takes the window a moment later on a busy machine.
    std::vector<JanelaX> janelas;
    ASSERT_TRUE(xlEsperarAte(
        [&] {
          janelas = xoJanelasPorTitulo(kTituloJanela);
          return janelas.size() == 1;
        },
        kEsperaPrograma))
        << janelas.size() << " janelas \"" << kTituloJanela << "\"";
    janela = janelas.front();
    ASSERT_TRUE(xlEsperarAte([&] { return xnEstadoWm(janela) == 1; }, kEsperaPrograma));
    ASSERT_TRUE(xlMinimizar(janela));
    ASSERT_TRUE(programa.xlEsperarEnquantoRoda(
        pid, [&] { return xnEstadoWm(janela) == 3 && !xlJanelaMapeada(janela); }))
        << "estado " << xnEstadoWm(janela) << "; " << programa.xaEstado(pid);
  }
  bool xlRestaurada() const {
    return xnEstadoWm(janela) == 1 && xlJanelaMapeada(janela) && xnJanelaAtiva() == janela;
  }
  std::string xaComoEsta() const {
    return "WM_STATE " + std::to_string(xnEstadoWm(janela)) + ", mapeada " +
           std::to_string(xlJanelaMapeada(janela)) + ", ativa " +
           std::to_string(xnJanelaAtiva() == janela);
  }
  void xEncerrar() {
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    int status = 0;
    ASSERT_TRUE(programa.xlEsperarFim(pid, status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  }

  pid_t pid = -1;
  JanelaX janela = 0;
};

TEST_F(ProgramaMinimizado, SegundaCopiaRestauraEAtivaAJanela) {
  ASSERT_NO_FATAL_FAILURE(xIniciarEMinimizar(false));
  ASSERT_TRUE(programa.xlSegundaCopiaCede());
  EXPECT_TRUE(programa.xlEsperarEnquantoRoda(pid, [&] { return xlRestaurada(); }))
      << xaComoEsta() << "\n" << programa.xaLog();
  ASSERT_NO_FATAL_FAILURE(xEncerrar());
}

TEST_F(ProgramaMinimizado, CliqueNoIconeRestauraEAtivaAJanela) {
  // The program's probe tells which presses reached the icon's window.
  const std::string sonda = (programa.pasta / "sonda").string();
  setenv("SUPORTE_SONDA", sonda.c_str(), 1);
  struct SemSonda {
    ~SemSonda() { unsetenv("SUPORTE_SONDA"); }
  } semSonda;
  ASSERT_NO_FATAL_FAILURE(xIniciarEMinimizar(true));
  // The icon is embedded by the tray host a moment after the start, and a
  // press while the tray host still lays it out may reach nothing (seen
  // once at load 16). So a click is made again only while no press reached
  // the icon's window; once one did, the program must open the window.
  nlohmann::json cliques;
  const auto xlRecebido = [&] {
    cliques = xoPerguntarSonda(sonda, {{"cmd", "cliquesIcone"}});
    return cliques.value("cliques", 0) > 0;
  };
  bool recebido = false;
  for (int clique = 0; clique < 5 && !recebido; ++clique) {
    ASSERT_TRUE(xlEsperarAte([] { return xlClicarIconeBandeja(); }, kEsperaPrograma))
        << "nenhum ícone na área de notificação\n"
        << programa.xaLog();
    recebido = programa.xlEsperarEnquantoRoda(pid, xlRecebido, std::chrono::seconds(15));
  }
  ASSERT_TRUE(recebido) << "nenhum clique chegou ao ícone: " << cliques.dump() << "\n"
                        << programa.xaLog();
  EXPECT_TRUE(programa.xlEsperarEnquantoRoda(pid, [&] { return xlRestaurada(); }))
      << "o clique chegou ao ícone (" << cliques.dump() << "): " << xaComoEsta() << "\n"
      << programa.xaLog();
  ASSERT_NO_FATAL_FAILURE(xEncerrar());
}

}  // namespace
}  // namespace vantor::testes
