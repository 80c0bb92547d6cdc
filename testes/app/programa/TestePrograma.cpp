// The whole program from outside: the command line against its log, one copy
// per user, the crash log and the end on SIGTERM.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/Fabrica.h"
#include "testes/app/programa/ProgramaTeste.h"
#include "testes/comum/ServidorTeste.h"
#include "testes/comum/gui/EsperaGui.h"
#include "testes/comum/gui/JanelasX11.h"

// Last: Xlib's macros (None...) would clash with the test library's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace vantor::testes {
namespace {

constexpr const char* kIgnorado = "argumento de linha de comando ignorado (não permitido)";

class Programa : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(programa.xlPronto());
    std::string erro;
    ASSERT_TRUE(programa.xlAtivar(erro)) << erro;
  }

  void xEncerrar(pid_t pid) {
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    int status = 0;
    ASSERT_TRUE(programa.xlEsperarFim(pid, status)) << programa.xaLog();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  }

  ProgramaTeste programa;
};

TEST_F(Programa, ModosDeServicoTerminamComUm) {
  for (const char* modo :
       {"--servico", "--ajudante", "--instalar-servico", "--desinstalar-servico"}) {
    const pid_t pid = programa.xnIniciar({modo});
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_TRUE(programa.xlEsperarFim(pid, status)) << modo;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << modo << " status " << status;
  }
  EXPECT_EQ(programa.xnNoLog("modo de serviço não suportado nesta plataforma"), 4);
  EXPECT_EQ(programa.xnNoLog("iniciando SuporteVantor"), 0);
}

// Without a display where the session points (no X server there, or a
// Wayland session whose XWayland cannot be reached), the program says which
// display it could not open, in its log, and ends with 1 at once.
TEST_F(Programa, SemTelaTerminaComUmEDizQual) {
  std::string numero;
  for (int n = 59999; numero.empty(); --n) {
    if (!std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n))) numero = std::to_string(n);
  }
  const std::string display = ":" + numero;
  struct Caso {
    const char* sessao;
    const char* wayland;  // null: unset
    const char* resto;    // the rest of the description the program gives
  };
  const Caso casos[] = {
      {"x11", nullptr, "WAYLAND_DISPLAY não definida, GDK_BACKEND não definida"},
      {"wayland", "wayland-ausente", "WAYLAND_DISPLAY=\"wayland-ausente\", GDK_BACKEND=\"x11\""},
  };
  // The variables changed here are put back when the test ends.
  struct Restaurar {
    std::map<std::string, std::optional<std::string>> antes;
    ~Restaurar() {
      for (const auto& [nome, valor] : antes) {
        if (valor)
          setenv(nome.c_str(), valor->c_str(), 1);
        else
          unsetenv(nome.c_str());
      }
    }
  } restaurar;
  for (const char* nome : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "XDG_RUNTIME_DIR"}) {
    const char* valor = std::getenv(nome);
    restaurar.antes[nome] = valor != nullptr ? std::optional<std::string>(valor) : std::nullopt;
  }
  for (const Caso& caso : casos) {
    setenv("DISPLAY", display.c_str(), 1);
    setenv("XDG_SESSION_TYPE", caso.sessao, 1);
    // No compositor of the machine's own is found in its place.
    setenv("XDG_RUNTIME_DIR", programa.pasta.c_str(), 1);
    if (caso.wayland != nullptr)
      setenv("WAYLAND_DISPLAY", caso.wayland, 1);
    else
      unsetenv("WAYLAND_DISPLAY");
    const int antesNoLog = programa.xnNoLog("a tela não abriu");
    const pid_t pid = programa.xnIniciar({});
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_TRUE(programa.xlEsperarFim(pid, status)) << caso.sessao << "\n" << programa.xaLog();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1)
        << caso.sessao << ": " << programa.xaEstado(pid);
    const std::string esperado = "a tela não abriu (DISPLAY=\"" + display + "\", " + caso.resto +
                                 "): sem a sessão gráfica o Suporte fecha";
    EXPECT_EQ(programa.xnNoLog(esperado), 1) << programa.xaLog();
    EXPECT_EQ(programa.xnNoLog("a tela não abriu"), antesNoLog + 1) << programa.xaLog();
  }
  EXPECT_EQ(programa.xnNoLog("iniciando SuporteVantor"), 0);
}

// The argument table against the log: a mode word among other arguments is
// only an ignored option; a bad wait value is never logged nor waited for.
TEST_F(Programa, TabelaDeArgumentosNoLog) {
  const pid_t pid = programa.xnIniciar({"--bandeja", "--servico", "--aguardar-pid=12345678901",
                                        "--aguardar-pid=12a", "--aguardar-pid=", "--segredo-xyz",
                                        "--aguardar-pid=0"});
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(programa.xlEsperarNoLog("pronto perto do relógio (janela escondida)"))
      << programa.xaLog();
  const std::string log = programa.xaLog();
  EXPECT_EQ(programa.xnNoLog(kIgnorado), 5) << log;
  EXPECT_EQ(programa.xnNoLog("relançado (administrador: "), 1) << log;
  EXPECT_NE(log.find("aguardando a cópia anterior (PID 0) fechar"), std::string::npos) << log;
  EXPECT_EQ(log.find("segredo-xyz"), std::string::npos);
  EXPECT_EQ(log.find("12345678901"), std::string::npos);
  EXPECT_NE(log.find(std::string("marca de versão: SUPORTE-VERSAO-APP=") + kVersaoApp + ";"),
            std::string::npos);
  EXPECT_EQ(programa.xnNoLog("modo de serviço"), 0);
  // The media check, made before the log file was chosen, is in it.
  EXPECT_EQ(programa.xnNoLog("elementos das chamadas estão instalados"), 1) << log;
  // Started hidden on a display without a notification area: nothing would
  // bring a hidden window back, so it shows asking to be minimised.
  ASSERT_TRUE(programa.xlEsperarJanela()) << programa.xaLog();
  EXPECT_TRUE(xlPedeInicioMinimizado(xoJanelasPorTitulo(kTituloJanela).front()));
  xEncerrar(pid);
}

TEST_F(Programa, SegundaCopiaLevantaAPrimeira) {
  // Watches the root window as a window manager would, for the activation
  // request the second copy sends.
  EspiaAtivacao espia;
  const pid_t primeira = programa.xnIniciarVisivel();
  const auto janelas = xoJanelasPorTitulo(kTituloJanela);
  ASSERT_EQ(janelas.size(), 1u);

  ASSERT_TRUE(programa.xlSegundaCopiaCede());
  int status = 0;
  EXPECT_TRUE(xlEsperarAte([&] { return espia.xnPedidos(janelas.front()) > 0; },
                           std::chrono::seconds(30)));

  // A hidden start while a copy runs ends silently.
  const pid_t escondida = programa.xnIniciar({"--bandeja"});
  ASSERT_TRUE(programa.xlEsperarFim(escondida, status));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << programa.xaEstado(escondida);
  EXPECT_EQ(programa.xnNoLog("iniciar com o Windows: o Suporte já está aberto; esta cópia fecha"),
            1);
  EXPECT_EQ(xoJanelasPorTitulo(kTituloJanela).size(), 1u);
  xEncerrar(primeira);
  EXPECT_EQ(programa.xnNoLog("sinal SIGTERM recebido"), 1);
}

// The desktop finds the program's entry by the window's class, the
// application identifier, whatever the executable is called (here
// SuporteVantorTeste); it shows the window's title, the product's name.
TEST_F(Programa, ClasseDaJanelaEOIdentificador) {
  const pid_t pid = programa.xnIniciarVisivel();
  const auto janelas = xoJanelasPorTitulo(kTituloJanela);
  ASSERT_EQ(janelas.size(), 1u);
  Display* tela = XOpenDisplay(nullptr);
  ASSERT_NE(tela, nullptr);
  XClassHint classe{};
  ASSERT_NE(XGetClassHint(tela, janelas.front(), &classe), 0);
  const std::string nome = classe.res_name != nullptr ? classe.res_name : "";
  const std::string tipo = classe.res_class != nullptr ? classe.res_class : "";
  if (classe.res_name != nullptr) XFree(classe.res_name);
  if (classe.res_class != nullptr) XFree(classe.res_class);
  XCloseDisplay(tela);
  EXPECT_EQ(tipo, "SuporteVantor") << "res_name " << nome;
  xEncerrar(pid);
}

TEST_F(Programa, QuedaDeixaAsDuasLinhasEMorrePeloSinal) {
  const pid_t pid = programa.xnIniciarVisivel();
  ASSERT_EQ(kill(pid, SIGSEGV), 0);
  int status = 0;
  ASSERT_TRUE(programa.xlEsperarFim(pid, status));
  ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  EXPECT_EQ(programa.xnNoLog("[erro] QUEDA: sinal 11 (SIGSEGV) código 0 em "), 1)
      << programa.xaLog();
  EXPECT_EQ(programa.xnNoLog("[erro] QUEDA: pilha (thread "), 1);
}

// The executable's compiled-in URL is the local server's fixed port: the
// program logs in with the stored token, keeps the connection, and closes it
// when SIGTERM ends the program.
TEST_F(Programa, ConectaAoServidorDaUrlCompilada) {
  ServidorTeste servidor(ServidorTeste::Certificado::Confiavel, SUPORTE_PORTA_PROGRAMA_TESTE);
  ASSERT_TRUE(servidor.xlAtivo()) << servidor.xaErro();
  const pid_t pid = programa.xnIniciar({"--bandeja"});
  ASSERT_GT(pid, 0);
  const nlohmann::json login = programa.xoEsperarLogin(servidor);
  ASSERT_FALSE(login.is_null()) << programa.xaLog();
  EXPECT_EQ(login.value("token", ""), std::string(64, 'a'));
  xEncerrar(pid);
  EXPECT_TRUE(xlEsperarAte([&] {
    return servidor.xoComando({{"cmd", "ws_estado"}}).value("abertas", -1) == 0;
  }));
}

// The first start after the enrolment asks about the start with the
// session; SIGTERM while that question is on screen ends the program (the
// question with it, unanswered: nothing is stored).
TEST_F(Programa, SinalComAPerguntaDoInicioAbertaEncerra) {
  std::filesystem::remove(programa.pastaDados / "suporte.ini");
  std::string erro;
  ASSERT_TRUE(programa.xlAtivar(erro, false)) << erro;
  const pid_t pid = programa.xnIniciar({});
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(
      xlEsperarAte([] { return !xoJanelasPorTitulo("Suporte").empty(); }, kEsperaPrograma))
      << programa.xaLog();
  ASSERT_TRUE(programa.xlEsperarJanela()) << programa.xaLog();
  xEncerrar(pid);
  EXPECT_EQ(programa.xnNoLog("sinal SIGTERM recebido"), 1);
  EXPECT_EQ(programa.xnNoLog("app encerrado"), 1) << programa.xaLog();
  EXPECT_EQ(programa.xnNoLog("iniciar com o Windows:"), 0) << programa.xaLog();
}

// What saves of suporte.ini cut short left in the data folder (copies that
// hold its protected values), in this version's form and in the earlier
// ones', which carry no mark, goes when the program starts; the rest stays.
TEST_F(Programa, SobrasDeGravacaoNaPastaDeDadosSaemNoInicio) {
  const std::vector<std::string> sobras = {"suporte.ini.Ab12Cd.tmp",
                                           ".suporte.ini.vantor-Ab12Cd.tmp",
                                           ".vantor-0123456789abcdef-Ab12Cd.tmp"};
  for (const std::string& nome : sobras) {
    std::ofstream(programa.pastaDados / nome) << "[contratante]\ntoken=dpapi:AAAA\n";
  }
  std::ofstream(programa.pastaDados / "suporte.ini.tmp") << "do cliente";
  const pid_t pid = programa.xnIniciarVisivel();
  for (const std::string& nome : sobras) {
    EXPECT_FALSE(std::filesystem::exists(programa.pastaDados / nome)) << nome;
  }
  EXPECT_TRUE(std::filesystem::exists(programa.pastaDados / "suporte.ini.tmp"));
  EXPECT_TRUE(std::filesystem::exists(programa.pastaDados / "suporte.ini"));
  xEncerrar(pid);
}

TEST_F(Programa, SemAtivacaoEscondidoNaoAbre) {
  std::filesystem::remove(programa.pastaDados / "suporte.ini");
  const pid_t pid = programa.xnIniciar({"--bandeja"});
  int status = 0;
  ASSERT_TRUE(programa.xlEsperarFim(pid, status));
  EXPECT_EQ(programa.xnNoLog("iniciar com o Windows: app ainda não ativado; não abre escondido"),
            1);
}

}  // namespace
}  // namespace vantor::testes
