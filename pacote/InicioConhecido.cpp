#include "pacote/InicioConhecido.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace vantor {

namespace {

struct Limite {
  int recurso;
  const char* nome;
  rlim_t atual;
  rlim_t maximo;
  // The least the install can go on with, when root cannot raise the
  // caller's hard limit (a container's root without CAP_SYS_RESOURCE).
  rlim_t minimo;
};

constexpr rlim_t kSem = RLIM_INFINITY;

// What a service of the system starts with (the kernel's and the service
// manager's defaults on Debian).
constexpr Limite kLimites[] = {
    {RLIMIT_CPU, "CPU", kSem, kSem, kSem},
    {RLIMIT_FSIZE, "FSIZE", kSem, kSem, kSem},
    {RLIMIT_DATA, "DATA", kSem, kSem, kSem},
    {RLIMIT_STACK, "STACK", 8 * 1024 * 1024, kSem, 8 * 1024 * 1024},
    {RLIMIT_CORE, "CORE", 0, kSem, 0},
    {RLIMIT_RSS, "RSS", kSem, kSem, 0},
    {RLIMIT_NPROC, "NPROC", kSem, kSem, 0},
    {RLIMIT_NOFILE, "NOFILE", 1024, 524288, 1024},
    {RLIMIT_MEMLOCK, "MEMLOCK", 8 * 1024 * 1024, 8 * 1024 * 1024, 0},
    {RLIMIT_AS, "AS", kSem, kSem, kSem},
    {RLIMIT_LOCKS, "LOCKS", kSem, kSem, kSem},
    {RLIMIT_SIGPENDING, "SIGPENDING", kSem, kSem, 0},
    {RLIMIT_MSGQUEUE, "MSGQUEUE", 819200, 819200, 0},
    {RLIMIT_NICE, "NICE", 0, 0, 0},
    {RLIMIT_RTPRIO, "RTPRIO", 0, 0, 0},
    {RLIMIT_RTTIME, "RTTIME", kSem, kSem, 0},
};

std::string xaErro(const char* o) { return std::string(o) + ": " + std::strerror(errno); }

bool xlLimites(std::string& erro, std::string& limiteCurto) {
  for (const Limite& l : kLimites) {
    const std::string nome = std::string("RLIMIT_") + l.nome;
    struct rlimit valor = {l.atual, l.maximo};
    if (::setrlimit(l.recurso, &valor) == 0) continue;
    struct rlimit herdado {};
    if (errno != EPERM || ::getrlimit(l.recurso, &herdado) != 0) {
      erro = xaErro(nome.c_str());
      return false;
    }
    // Raising a hard limit takes CAP_SYS_RESOURCE, which a container's root
    // may lack: the caller's hard limit then stays, the soft one up to it.
    valor = {std::min(l.atual, herdado.rlim_max), std::min(l.maximo, herdado.rlim_max)};
    if (::setrlimit(l.recurso, &valor) != 0) {
      erro = xaErro(nome.c_str());
      return false;
    }
    if (valor.rlim_cur < l.minimo && limiteCurto.empty()) {
      limiteCurto = "o limite " + nome + " de quem pediu a atualização (" +
             std::to_string(herdado.rlim_max) +
             ") é menor que o que a instalação precisa, e o administrador não tem como desfazê-lo "
             "aqui (sem CAP_SYS_RESOURCE)";
    }
  }
  return true;
}

bool xlSinais(std::string& erro) {
  struct sigaction padrao {};
  padrao.sa_handler = SIG_DFL;
  ::sigemptyset(&padrao.sa_mask);
  for (int sinal = 1; sinal < NSIG; ++sinal) {
    if (sinal == SIGKILL || sinal == SIGSTOP) continue;
    // The C library keeps a few real-time signals for itself: they refuse.
    if (::sigaction(sinal, &padrao, nullptr) != 0 && errno != EINVAL) {
      erro = xaErro("sigaction");
      return false;
    }
  }
  sigset_t nenhum;
  ::sigemptyset(&nenhum);
  if (::sigprocmask(SIG_SETMASK, &nenhum, nullptr) != 0) {
    erro = xaErro("sigprocmask");
    return false;
  }
  return true;
}

bool xlPrioridade(std::string& erro) {
  struct sched_param parametro {};
  if (::sched_setscheduler(0, SCHED_OTHER, &parametro) != 0) {
    erro = xaErro("sched_setscheduler");
    return false;
  }
  errno = 0;
  if (::setpriority(PRIO_PROCESS, 0, 0) != 0) {
    erro = xaErro("setpriority");
    return false;
  }
  const int oom = ::open("/proc/self/oom_score_adj", O_WRONLY | O_CLOEXEC);
  if (oom < 0 || ::write(oom, "0\n", 2) != 2) {
    erro = xaErro("/proc/self/oom_score_adj");
    if (oom >= 0) ::close(oom);
    return false;
  }
  ::close(oom);
  return true;
}

// The I/O scheduling class "none" (the I/O priority then follows the nice
// value, as for a service), and every CPU.
bool xlEntradaSaidaECpus(std::string& erro) {
  constexpr int kIoprioQuem = 1;     // IOPRIO_WHO_PROCESS
  constexpr int kIoprioNenhuma = 0;  // IOPRIO_PRIO_VALUE(IOPRIO_CLASS_NONE, 0)
  if (::syscall(SYS_ioprio_set, kIoprioQuem, 0, kIoprioNenhuma) != 0) {
    erro = xaErro("ioprio_set");
    return false;
  }
  cpu_set_t todas;
  CPU_ZERO(&todas);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) CPU_SET(cpu, &todas);
  if (::sched_setaffinity(0, sizeof todas, &todas) != 0) {
    erro = xaErro("sched_setaffinity");
    return false;
  }
  return true;
}

bool xlArquivos(std::string& erro) {
  ::umask(022);
  if (::chdir("/") != 0) {
    erro = xaErro("chdir /");
    return false;
  }
  const int nulo = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (nulo < 0 || ::dup2(nulo, STDIN_FILENO) < 0) {
    erro = xaErro("/dev/null");
    if (nulo >= 0) ::close(nulo);
    return false;
  }
  if (nulo != STDIN_FILENO) ::close(nulo);
  if (::close_range(3, ~0U, 0) != 0) {
    erro = xaErro("close_range");
    return false;
  }
  return true;
}

// The child goes on in a session of its own; the parent waits for it and
// ends as it ended.
bool xlSessaoPropria(std::string& erro) {
  if (::getpgrp() == ::getpid()) {
    const pid_t filho = ::fork();
    if (filho < 0) {
      erro = xaErro("fork");
      return false;
    }
    if (filho > 0) {
      int estado = 0;
      while (::waitpid(filho, &estado, 0) < 0) {
        if (errno != EINTR) ::_exit(1);
      }
      ::_exit(WIFEXITED(estado) ? WEXITSTATUS(estado) : 128 + WTERMSIG(estado));
    }
  }
  if (::setsid() < 0) {
    erro = xaErro("setsid");
    return false;
  }
  return true;
}

}  // namespace

bool xlPartirDoEstadoConhecido(std::string& erro, std::string& limiteCurto) {
  limiteCurto.clear();
  return xlLimites(erro, limiteCurto) && xlSinais(erro) && xlPrioridade(erro) && xlEntradaSaidaECpus(erro) &&
         xlArquivos(erro) && xlSessaoPropria(erro);
}

}  // namespace vantor
