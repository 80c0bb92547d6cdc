/*
 * Starts a child through posix_spawn, waits for it with a deadline and turns its wait status into
 * an exit code. xnIniciarFilho gathers descriptor actions and signal, session and group attributes
 * first, and spawns only if each step succeeded. The caller then passes the pid to xlEsperarFilho,
 * and the status that fills in to xnCodigoSaida.
 */
#include "base/ProcessoFilho.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>

#include "base/Arquivos.h"

extern char** environ;

namespace vantor {

namespace fs = std::filesystem;

bool xlMontarLinhaPrograma(const fs::path& programa, const std::vector<std::string>& argumentos,
                           LinhaComando& linha, std::string& erro) {
  return xlMontarLinhaComando(xaTextoCaminho(programa), argumentos, linha, erro);
}

int xnIniciarFilho(const LinhaComando& linha, const OpcoesFilho& opcoes, pid_t& pid) {
  posix_spawn_file_actions_t acoes;
  posix_spawnattr_t atributos;
  if (int r = ::posix_spawn_file_actions_init(&acoes); r != 0) return r;
  if (int r = ::posix_spawnattr_init(&atributos); r != 0) {
    ::posix_spawn_file_actions_destroy(&acoes);
    return r;
  }
  Descritor nuloLeitura(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  Descritor nuloEscrita(opcoes.saida < 0 ? ::open("/dev/null", O_WRONLY | O_CLOEXEC) : -1);
  const int saida = opcoes.saida >= 0 ? opcoes.saida : nuloEscrita.xnValor();
  int r = 0;
  // Keeps the first error; later steps still run, but a nonzero r prevents the spawn.
  auto passo = [&r](int resultado) {
    if (r == 0) r = resultado;
  };
  // A descriptor that could not be opened leaves the standard one closed.
  passo(nuloLeitura.xnValor() >= 0
            ? ::posix_spawn_file_actions_adddup2(&acoes, nuloLeitura.xnValor(), 0)
            : ::posix_spawn_file_actions_addclose(&acoes, 0));
  for (int alvo : {1, 2}) {
    passo(saida >= 0 ? ::posix_spawn_file_actions_adddup2(&acoes, saida, alvo)
                     : ::posix_spawn_file_actions_addclose(&acoes, alvo));
  }
  // File actions run in the order added, so this must follow the dup2 calls, whose source
  // descriptors it closes.
  passo(::posix_spawn_file_actions_addclosefrom_np(&acoes, 3));
  if (!opcoes.pasta.empty())
    passo(::posix_spawn_file_actions_addchdir_np(&acoes, opcoes.pasta.c_str()));

  short bandeiras = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
  sigset_t todos, nenhum;
  sigfillset(&todos);
  sigemptyset(&nenhum);
  passo(::posix_spawnattr_setsigdefault(&atributos, &todos));
  passo(::posix_spawnattr_setsigmask(&atributos, &nenhum));
  // A new session already puts the child in a group of its own, so grupo is ignored then.
  if (opcoes.novaSessao) {
    bandeiras |= POSIX_SPAWN_SETSID;
  } else if (opcoes.grupo >= 0) {
    bandeiras |= POSIX_SPAWN_SETPGROUP;
    passo(::posix_spawnattr_setpgroup(&atributos, opcoes.grupo));
  }
  passo(::posix_spawnattr_setflags(&atributos, bandeiras));

  if (r == 0) {
    LinhaComando copia = linha;
    std::vector<char*> argv = copia.xoArgv();
    // posix_spawn does not search PATH, and a relative argv[0] is resolved after the change of
    // folder above.
    r = ::posix_spawn(&pid, argv[0], &acoes, &atributos, argv.data(), environ);
  }
  ::posix_spawnattr_destroy(&atributos);
  ::posix_spawn_file_actions_destroy(&acoes);
  return r;
}

bool xlEsperarFilho(pid_t pid, int pidfd, int milissegundos, int& status) {
  // The kernel's poll (or sleep) measures this wait, so its end is on the
  // monotonic clock poll counts on: a settable clock would stand still while
  // poll runs out.
  const auto fim = std::chrono::steady_clock::now() + std::chrono::milliseconds(milissegundos);
  for (;;) {
    // Checked before the deadline, so a wait of 0 ms still reaps a child that has already ended.
    // Status is meaningful only when this returns true.
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) return true;
    if (r < 0 && errno != EINTR) return false;  // not our child (any more)
    // Rounded up, so that 0.4 ms left polls for 1 ms instead of counting as expired.
    const std::int64_t resta =
        std::chrono::ceil<std::chrono::milliseconds>(fim - std::chrono::steady_clock::now())
            .count();
    if (resta <= 0) return false;
    // A pidfd turns readable when the process ends; the poll result is ignored because waitpid
    // decides on the next turn. Without a pidfd, sleeps of at most 10 ms bound the delay in
    // noticing the end.
    if (pidfd >= 0) {
      pollfd p{pidfd, POLLIN, 0};
      ::poll(&p, 1, static_cast<int>(std::min<std::int64_t>(resta, INT_MAX)));
    } else {
      ::usleep(static_cast<useconds_t>(std::min<std::int64_t>(resta, 10) * 1000));
    }
  }
}

int xnCodigoSaida(int status, bool encerradoPorNos) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // Signal 9 gives 137, or 1 when encerradoPorNos is set. A normal exit keeps its own code even
  // with that flag.
  if (WIFSIGNALED(status)) return encerradoPorNos ? 1 : 128 + WTERMSIG(status);
  return 1;
}

}  // namespace vantor
