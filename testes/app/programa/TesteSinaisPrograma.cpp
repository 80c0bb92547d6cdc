// The program's ends that come from outside: SIGTERM, SIGHUP and SIGINT
// (the session, the system, Ctrl-C in a terminal) close it like the close
// that cannot be refused, with status 0 whatever window is open, and a call
// under way is cancelled on the server; "--help" prints the options without
// a display.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <optional>

#include "base/ExecucaoProcesso.h"
#include "testes/app/programa/CenarioPrograma.h"
#include "testes/app/programa/ProgramaTeste.h"
#include "testes/app/programa/TextosWs.h"
#include "testes/comum/gui/EsperaGui.h"
#include "testes/comum/gui/JanelasX11.h"

namespace vantor::testes {
namespace {

struct Sinal {
  int numero;
  const char* nome;
};
constexpr Sinal kSinais[] = {{SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}, {SIGINT, "SIGINT"}};

// Each signal with each kind of window on screen: the enrolment dialog (no
// main window yet), the first-run question (a native box over the main
// window) and the main window alone.
TEST(ProgramaSinais, CadaSinalComCadaJanelaTerminaComZero) {
  ProgramaTeste programa;
  ASSERT_TRUE(programa.xlPronto());
  enum class Janela { ativacao, pergunta, principal };
  const struct {
    Janela janela;
    const char* nome;
  } janelas[] = {{Janela::ativacao, "ativação"},
                 {Janela::pergunta, "pergunta do início com a sessão"},
                 {Janela::principal, "janela principal"}};
  for (const auto& janela : janelas) {
    for (const Sinal& sinal : kSinais) {
      SCOPED_TRACE(std::string(sinal.nome) + " com " + janela.nome);
      std::filesystem::remove(programa.pastaDados / "suporte.ini");
      std::string erro;
      if (janela.janela != Janela::ativacao) {
        ASSERT_TRUE(programa.xlAtivar(erro, janela.janela == Janela::principal)) << erro;
      }
      const int antes = programa.xnNoLog(std::string("sinal ") + sinal.nome + " recebido");
      const pid_t pid = programa.xnIniciar({});
      ASSERT_GT(pid, 0);
      const std::string titulo = janela.janela == Janela::ativacao  ? kTituloAtivacao
                                 : janela.janela == Janela::pergunta ? "Suporte"
                                                                     : kTituloJanela;
      ASSERT_TRUE(programa.xlEsperarEnquantoRoda(
          pid, [&] { return !xoJanelasPorTitulo(titulo).empty(); }))
          << programa.xaEstado(pid) << "\n"
          << programa.xaLog();
      ASSERT_EQ(kill(pid, sinal.numero), 0);
      int status = 0;
      ASSERT_TRUE(programa.xlEsperarFim(pid, status)) << programa.xaLog();
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << programa.xaEstado(pid);
      EXPECT_EQ(programa.xnNoLog(std::string("sinal ") + sinal.nome + " recebido"), antes + 1)
          << programa.xaLog();
      EXPECT_TRUE(xlEsperarAte([&] { return xoJanelasPorTitulo(titulo).empty(); }));
    }
  }
}

class SinaisNoChamado : public CenarioPrograma {};

// Ctrl-C while the call waits in the queue: the program ends as on SIGTERM,
// cancelling the call on the server first.
TEST_F(SinaisNoChamado, SigintCancelaOChamadoETerminaComZero) {
  ASSERT_NO_FATAL_FAILURE(xIniciarEAtivar());
  ASSERT_NO_FATAL_FAILURE(xEnviarAtendentes());
  ASSERT_NO_FATAL_FAILURE(xChamar("Ana — livre", 11));
  ASSERT_NO_FATAL_FAILURE(xNaFila(77, 2));
  xPasso("sigint");
  ASSERT_EQ(kill(pid, SIGINT), 0);
  int status = 0;
  ASSERT_TRUE(programa.xlEsperarFim(pid, status)) << programa.xaLog();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << programa.xaEstado(pid);
  EXPECT_EQ(programa.xnNoLog("sinal SIGINT recebido: o Suporte fecha"), 1) << programa.xaLog();
  // The server may read the last frame after the process ended.
  std::vector<TextoWs> cancelamentos;
  EXPECT_TRUE(xlEsperarAte([&] {
    cancelamentos = xoTextosWs(servidor, "cancelarChamado");
    return !cancelamentos.empty();
  }));
  ASSERT_EQ(cancelamentos.size(), 1u) << programa.xaLog();
  EXPECT_EQ(cancelamentos[0].mensagem.value("chamadoId", 0), 77);
}

// "--help" and "-h" print the options and end with 0 with no display at all,
// before anything is logged or written.
TEST(ProgramaAjuda, AjudaSemTelaTerminaComZero) {
  ProgramaTeste programa;
  ASSERT_TRUE(programa.xlPronto());
  struct Restaurar {
    std::optional<std::string> display;
    ~Restaurar() {
      if (display) setenv("DISPLAY", display->c_str(), 1);
    }
  } restaurar;
  if (const char* valor = std::getenv("DISPLAY")) restaurar.display = valor;
  unsetenv("DISPLAY");
  for (const char* opcao : {"--help", "-h"}) {
    const ResultadoProcesso r =
        xoExecutarProcesso(SUPORTE_PROGRAMA_TESTE, {opcao}, 60, nullptr, nullptr);
    ASSERT_TRUE(r.iniciou) << r.erro;
    EXPECT_EQ(r.codigo, 0) << opcao << "\n" << r.saida;
    EXPECT_EQ(r.saida.rfind("Uso: SuporteVantor [opções]\n", 0), 0u) << r.saida;
    for (const char* trecho : {"\n  --bandeja ", "\n  --aguardar-pid=PID ", "\n  -h, --help "}) {
      EXPECT_NE(r.saida.find(trecho), std::string::npos) << trecho << "\n" << r.saida;
    }
  }
  EXPECT_FALSE(std::filesystem::exists(programa.pastaDados / "log.txt"));
}

}  // namespace
}  // namespace vantor::testes
