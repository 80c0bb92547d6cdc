/*
 * Runs the real executable as a child process inside a throwaway home and X server, and judges it
 * by its log, its windows and its exit status. The constructor sets the XDG folders and DISPLAY in
 * the test's own environment, which the program and its helpers receive when they are started, so
 * it must come before any start. The waits poll their conditions through xlEsperarAte. Started
 * pids stay in a list until xlTerminou reaps them and moves their status to a map, and the
 * destructor kills what is left in the list.
 */
#include "testes/app/programa/ProgramaTeste.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "base/Catalogo.h"
#include "base/Configuracao.h"
#include "base/RespostaAtivacao.h"
#include "testes/comum/ServidorTeste.h"
#include "testes/comum/gui/EsperaGui.h"
#include "testes/comum/gui/JanelasX11.h"

// Read again at each start, so a variable a test sets with setenv reaches the copies started after
// it, not those already running.
extern char** environ;

namespace vantor::testes {

namespace {

// Starts a process that dies with the test's process: a test stopped from
// outside (CTest's time limit, an interrupted run) leaves nothing behind, no
// X server and no program that would log in to the next test's server on the
// same port. Its output goes to /dev/null when `calado`. Its pid, or -1.
pid_t xnIniciarPreso(char* const argv[], char* const envp[], bool calado) {
  // Taken before the fork so that the child can compare it with getppid(): had the parent died
  // before prctl took effect, the death signal would never come, and the child leaves by itself
  // instead.
  const pid_t pai = getpid();
  const pid_t pid = fork();
  if (pid != 0) return pid;
  // Only async-signal-safe calls between fork and exec.
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != pai) _exit(127);
  if (calado) {
    const int nulo = open("/dev/null", O_WRONLY);
    if (nulo < 0 || dup2(nulo, 1) < 0 || dup2(nulo, 2) < 0) _exit(127);
    // With descriptor 1 or 2 closed in the parent, open may have returned that very number;
    // closing it would then undo the redirection.
    if (nulo > 2) close(nulo);
  }
  execve(argv[0], argv, envp);
  // Reached only when execve fails. The caller already has a valid pid by then, so a wrong path
  // shows up as exit code 127 and not as -1.
  _exit(127);
}

}  // namespace

ProgramaTeste::ProgramaTeste() {
  const char* base = std::getenv("SUPORTE_AMBIENTE_TESTES");
  // mkdtemp writes the folder's final name over the XXXXXX, so it needs a buffer it can change. On
  // failure `pasta` stays empty, which xlPronto reports as false.
  std::string modelo =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/programa-XXXXXX";
  if (mkdtemp(modelo.data()) == nullptr) return;
  pasta = modelo;
  for (const char* sub : {"config", "dados", "cache"}) {
    std::filesystem::create_directories(pasta / sub);
  }
  setenv("XDG_CONFIG_HOME", (pasta / "config").c_str(), 1);
  setenv("XDG_DATA_HOME", (pasta / "dados").c_str(), 1);
  setenv("XDG_CACHE_HOME", (pasta / "cache").c_str(), 1);
  pastaDados = pasta / "config" / "SuporteVantor";

  // Each test runs in a network of its own: its X server takes a number
  // no other server holds (XvfbProprio).
  xvfb = std::make_unique<XvfbProprio>(1280, 800);
  // Without a server DISPLAY keeps its old value and xlPronto is false, so a test must check that
  // before it starts anything.
  if (xvfb->xaNome().empty()) return;
  setenv("DISPLAY", xvfb->xaNome().c_str(), 1);
}

ProgramaTeste::~ProgramaTeste() {
  // The helpers are clients of the private X server, so they are ended and reaped while it still
  // runs; -1 marks one that was not started.
  for (pid_t ajudante : {bandeja, gerenciador}) {
    if (ajudante > 0) {
      kill(ajudante, SIGTERM);
      waitpid(ajudante, nullptr, 0);
    }
  }
  // Holds only copies not reaped yet: a pid already waited for may belong to another process by
  // now.
  for (pid_t pid : iniciados) {
    if (kill(pid, SIGKILL) == 0) waitpid(pid, nullptr, 0);
  }
  xvfb.reset();
  // With an error code remove_all reports a failure without throwing, which a destructor must not
  // do.
  std::error_code erro;
  if (!pasta.empty()) std::filesystem::remove_all(pasta, erro);
}

bool ProgramaTeste::xlIniciarBandeja() {
  std::vector<std::string> textos = {"/usr/bin/trayer", "--edge",  "bottom",   "--align", "right",
                                     "--widthtype",     "request", "--height", "24"};
  // These pointers lead into the strings of `textos`, which must neither grow nor go away before
  // the fork.
  std::vector<char*> argv;
  for (std::string& texto : textos) argv.push_back(texto.data());
  argv.push_back(nullptr);
  bandeja = xnIniciarPreso(argv.data(), environ, true);
  if (bandeja < 0) return false;
  // A pid only proves the fork; the tray counts as started once it is seen on the display.
  return xlEsperarAte([] { return xlBandejaNoDisplay(); }, std::chrono::seconds(30));
}

bool ProgramaTeste::xlIniciarGerenciadorJanelas() {
  // No session manager; its settings are the system's (the home has none).
  std::vector<std::string> textos = {"/usr/bin/openbox", "--sm-disable"};
  std::vector<char*> argv;
  for (std::string& texto : textos) argv.push_back(texto.data());
  argv.push_back(nullptr);
  gerenciador = xnIniciarPreso(argv.data(), environ, true);
  if (gerenciador < 0) return false;
  return xlEsperarAte([] { return xlGerenciadorNoDisplay(); }, std::chrono::seconds(30));
}

bool ProgramaTeste::xlAtivar(std::string& erro, bool responderInicio) {
  // The program has not run yet in this home, so its folder is made here, open to the owner only.
  std::filesystem::create_directories(pastaDados);
  std::filesystem::permissions(pastaDados, std::filesystem::perms::owner_all);
  ConfiguracaoLocal config(pastaDados / "suporte.ini", xoCatalogoCompilado());
  RespostaAtivacao resposta;
  resposta.token = std::string(64, 'a');
  resposta.clienteId = 7;
  resposta.nomeCliente = "Cliente de Teste";
  resposta.senhaZip = "senha-do-zip";
  if (!config.xlGravarAtivacao(resposta, erro)) return false;
  // Start with the session answered (off): no first-run question.
  return !responderInicio || config.xlGravarInicioComWindows(false, erro);
}

pid_t ProgramaTeste::xnIniciar(const std::vector<std::string>& argumentos) {
  return xnIniciar(std::filesystem::path(SUPORTE_PROGRAMA_TESTE), argumentos);
}

pid_t ProgramaTeste::xnIniciar(const std::filesystem::path& programa,
                               const std::vector<std::string>& argumentos) {
  std::vector<std::string> textos = {programa.string()};
  textos.insert(textos.end(), argumentos.begin(), argumentos.end());
  std::vector<char*> argv;
  for (std::string& texto : textos) argv.push_back(texto.data());
  argv.push_back(nullptr);
  // The accessibility bridge is not wanted here (no session bus), unless
  // the test asks for it.
  std::vector<std::string> ambiente;
  // An inherited NO_AT_BRIDGE is left out of the copy below in both cases. The variable is thus
  // present once with value 1, or absent when the test wants the bridge, whatever the test's own
  // environment says.
  if (!comAcessibilidade) ambiente.push_back("NO_AT_BRIDGE=1");
  for (char** variavel = environ; *variavel != nullptr; ++variavel) {
    if (std::string(*variavel).rfind("NO_AT_BRIDGE=", 0) != 0) ambiente.push_back(*variavel);
  }
  std::vector<char*> envp;
  for (std::string& variavel : ambiente) envp.push_back(variavel.data());
  envp.push_back(nullptr);
  const pid_t pid = xnIniciarPreso(argv.data(), envp.data(), false);
  if (pid < 0) return -1;
  // From here the destructor answers for the copy, until xlTerminou reaps it.
  iniciados.push_back(pid);
  return pid;
}

bool ProgramaTeste::xlTerminou(pid_t pid, int& status) {
  // waitpid gives a child's status only once; later questions about the same pid are answered from
  // `fins`.
  const auto achado = fins.find(pid);
  if (achado != fins.end()) {
    status = achado->second;
    return true;
  }
  // WNOHANG gives 0 while the copy runs, and -1 for a pid that is no child of this process; both
  // count as not ended.
  if (waitpid(pid, &status, WNOHANG) != pid) return false;
  fins[pid] = status;
  // Taken off the list so that the destructor does not signal a number the system may have given
  // to another process.
  std::erase(iniciados, pid);
  return true;
}

bool ProgramaTeste::xlEsperarFim(pid_t pid, int& status, std::chrono::milliseconds limite) {
  return xlEsperarAte([&] { return xlTerminou(pid, status); }, limite);
}

bool ProgramaTeste::xlEsperarEnquantoRoda(pid_t pid, const std::function<bool()>& condicao,
                                          std::chrono::milliseconds limite) {
  int status = 0;
  xlEsperarAte([&] { return condicao() || xlTerminou(pid, status); }, limite);
  // Asked once more, because the copy may have met the condition just before it ended: a last log
  // line followed by the exit still counts.
  return condicao();
}

std::string ProgramaTeste::xaEstado(pid_t pid) {
  int status = 0;
  if (!xlTerminou(pid, status)) return "o programa ainda roda";
  if (WIFEXITED(status))
    return "o programa terminou com código " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status))
    return "o programa terminou pelo sinal " + std::to_string(WTERMSIG(status));
  return "o programa terminou (status " + std::to_string(status) + ")";
}

std::string ProgramaTeste::xaLog() const {
  std::ifstream entrada(pastaDados / "log.txt");
  std::stringstream texto;
  texto << entrada.rdbuf();
  return texto.str();
}

bool ProgramaTeste::xlEsperarNoLog(const std::string& trecho,
                                   std::chrono::milliseconds limite) const {
  return xlEsperarAte([&] { return xaLog().find(trecho) != std::string::npos; }, limite);
}

int ProgramaTeste::xnNoLog(const std::string& trecho) const {
  const std::string log = xaLog();
  int vezes = 0;
  // The search goes on one character after each find, so overlapping matches count too: "aa" is
  // found twice in "aaa".
  for (std::size_t i = log.find(trecho); i != std::string::npos; i = log.find(trecho, i + 1)) {
    ++vezes;
  }
  return vezes;
}

bool ProgramaTeste::xlEsperarJanela(std::chrono::milliseconds limite) const {
  return xlEsperarAte([] { return !xoJanelasPorTitulo(kTituloJanela).empty(); }, limite);
}

pid_t ProgramaTeste::xnIniciarVisivel() {
  const pid_t pid = xnIniciar({});
  EXPECT_GT(pid, 0);
  EXPECT_TRUE(xlEsperarJanela()) << xaEstado(pid) << "\n" << xaLog();
  return pid;
}

bool ProgramaTeste::xlSegundaCopiaCede() {
  constexpr const char* kCede = "outra cópia do Suporte já está aberta; esta fecha";
  // Both copies write to the same log and an earlier call may have left this line there, so only
  // the increase counts: with 1 before, exactly 2 are expected after.
  const int antes = xnNoLog(kCede);
  const pid_t segunda = xnIniciar({});
  int status = 0;
  if (segunda <= 0 || !xlEsperarFim(segunda, status)) {
    ADD_FAILURE() << "a segunda cópia não terminou (caixa de mensagem?)\n" << xaLog();
    return false;
  }
  if (xnNoLog(kCede) != antes + 1) {
    ADD_FAILURE() << "a segunda cópia não disse que cede à primeira\n" << xaLog();
    return false;
  }
  // Giving way is the start's aim reached: a session manager or an autostart
  // log reads any other code as a failure.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    ADD_FAILURE() << "a segunda cópia cedeu, mas " << xaEstado(segunda) << " (esperado: 0)";
    return false;
  }
  return true;
}

nlohmann::json ProgramaTeste::xoEsperarLogin(ServidorTeste& servidor,
                                             std::chrono::milliseconds limite) const {
  nlohmann::json login;
  xlEsperarAte(
      [&] {
        // No break at a match: with several logins the last one is returned. The is_object test
        // comes first because value() throws on JSON that is not an object.
        for (const auto& m : servidor.xoMensagensCliente()) {
          if (m.is_object() && m.value("tipo", "") == "autenticarCliente") login = m;
        }
        return !login.is_null();
      },
      limite);
  return login;
}

}  // namespace vantor::testes
