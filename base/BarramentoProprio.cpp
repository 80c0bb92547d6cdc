#include "base/BarramentoProprio.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

#include "base/Arquivos.h"
#include "base/BarramentoSessao.h"
#include "base/ProcessoFilho.h"
#include "base/Texto.h"

namespace vantor {

namespace {

// The longest the bus may take to say its address: a cap for a loaded
// machine, not a wait (the address comes as soon as it listens).
constexpr int kEsperaEnderecoMs = 30000;
// How long the daemon is given to end on SIGTERM (and then on SIGKILL).
constexpr int kEsperaFim = 5000;

// Reads the address line the daemon prints (up to its newline); empty when
// it ends or says nothing within the cap.
std::string xaLerEndereco(int fd) {
  std::string texto;
  const auto limite =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kEsperaEnderecoMs);
  while (texto.find('\n') == std::string::npos) {
    const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(
                           limite - std::chrono::steady_clock::now())
                           .count();
    if (resta <= 0) return "";
    pollfd p{fd, POLLIN, 0};
    const int r = ::poll(&p, 1, static_cast<int>(resta));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return "";
    char pedaco[256];
    const ssize_t n = ::read(fd, pedaco, sizeof pedaco);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return "";
    texto.append(pedaco, static_cast<std::size_t>(n));
  }
  texto.resize(texto.find('\n'));
  return texto;
}

// Whether DBUS_SESSION_BUS_ADDRESS names a program's own bus.
bool xlEnderecoProprio() {
  const char* proprio = std::getenv(kVariavelBarramentoProprio);
  const char* endereco = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  return proprio != nullptr && endereco != nullptr && std::string(proprio) == endereco;
}

}  // namespace

bool BarramentoProprio::xlIniciar(std::string& erro) {
  if (processo_ > 0) return true;
  // The bus of the copy that started this one goes with that copy.
  if (xlEnderecoProprio()) ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  ::unsetenv(kVariavelBarramentoProprio);
  if (xlHaBarramentoSessao()) return true;
  int tubo[2];
  if (::pipe2(tubo, O_CLOEXEC) != 0) {
    erro = xaComErro("barramento próprio: pipe falhou", errno);
    return false;
  }
  Descritor leitura(tubo[0]);
  Descritor escrita(tubo[1]);
  // Everything the child needs is made before fork: after it, only calls
  // that are safe there.
  const pid_t pai = ::getpid();
  const int fdEndereco = 3;
  const std::string opcaoEndereco = "--print-address=" + std::to_string(fdEndereco);
  const char* argv[] = {"dbus-daemon", "--session",           "--nofork",
                        "--nopidfile", opcaoEndereco.c_str(), nullptr};
  const pid_t pid = ::fork();
  if (pid < 0) {
    erro = xaComErro("barramento próprio: fork falhou", errno);
    return false;
  }
  if (pid == 0) {
    // Ended with the program, whichever way it ends.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != pai) ::_exit(127);
    sigset_t nenhum;
    ::sigemptyset(&nenhum);
    ::sigprocmask(SIG_SETMASK, &nenhum, nullptr);
    const int nulo = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    // Its own words (a file limit it may not raise, say) are not the program's.
    // The address's descriptor stays open in dbus-daemon also when the
    // pipe already had its number (dup2 then changes nothing).
    if (nulo < 0 || ::dup2(nulo, 0) < 0 || ::dup2(nulo, 1) < 0 || ::dup2(nulo, 2) < 0 ||
        ::dup2(escrita.xnValor(), fdEndereco) < 0 || ::fcntl(fdEndereco, F_SETFD, 0) < 0) {
      ::_exit(127);
    }
    ::execv("/usr/bin/dbus-daemon", const_cast<char* const*>(argv));
    ::_exit(127);
  }
  escrita.xFechar();
  processo_ = pid;
  const std::string endereco = xaLerEndereco(leitura.xnValor());
  if (endereco.empty()) {
    xEncerrar();
    erro = "barramento próprio: o dbus-daemon não disse seu endereço";
    return false;
  }
  ::setenv("DBUS_SESSION_BUS_ADDRESS", endereco.c_str(), 1);
  ::setenv(kVariavelBarramentoProprio, endereco.c_str(), 1);
  return true;
}

void BarramentoProprio::xEncerrar() {
  if (processo_ <= 0) return;
  // A daemon that does not end on SIGTERM does not keep the program.
  int estado = 0;
  ::kill(processo_, SIGTERM);
  if (!xlEsperarFilho(processo_, -1, kEsperaFim, estado)) {
    ::kill(processo_, SIGKILL);
    xlEsperarFilho(processo_, -1, kEsperaFim, estado);
  }
  processo_ = -1;
  if (xlEnderecoProprio()) ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  ::unsetenv(kVariavelBarramentoProprio);
}

BarramentoProprio::~BarramentoProprio() { xEncerrar(); }

}  // namespace vantor
