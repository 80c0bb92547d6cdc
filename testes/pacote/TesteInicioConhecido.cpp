// The installer as root starts from a known state whatever its caller set:
// a caller that lowered the file-size limit, ignored and blocked signals,
// raised its nice value and OOM score, put itself in the idle I/O class and
// on one CPU, changed umask and folder, left a file open and leads its
// process group (as pkexec's child does). The process
// that goes on reports what it has; the caller sees one program ending with
// its exit code.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <linux/capability.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "pacote/InicioConhecido.h"

namespace vantor::testes {
namespace {

constexpr int kCodigo = 42;

// What the process that goes on has, one "name=value" a line, on stdout.
[[noreturn]] void xRelatar() {
  std::string r;
  struct rlimit limite {};
  ::getrlimit(RLIMIT_FSIZE, &limite);
  r += "fsize=" +
       std::string(limite.rlim_cur == RLIM_INFINITY && limite.rlim_max == RLIM_INFINITY
                       ? "sem"
                       : "limitado") +
       "\n";
  ::getrlimit(RLIMIT_NOFILE, &limite);
  r += "nofile=" + std::to_string(limite.rlim_cur) + "\n";
  for (int sinal : {SIGTERM, SIGCHLD, SIGHUP}) {
    struct sigaction atual {};
    ::sigaction(sinal, nullptr, &atual);
    r += std::string(sigabbrev_np(sinal)) + "=" +
         (atual.sa_handler == SIG_DFL ? "padrão" : "mudado") + "\n";
  }
  sigset_t mascara;
  ::sigprocmask(SIG_SETMASK, nullptr, &mascara);
  r += "bloqueados=" +
       std::to_string(::sigismember(&mascara, SIGUSR1) + ::sigismember(&mascara, SIGINT)) + "\n";
  errno = 0;
  r += "nice=" + std::to_string(::getpriority(PRIO_PROCESS, 0)) + "\n";
  char oom[16] = {};
  const int f = ::open("/proc/self/oom_score_adj", O_RDONLY);
  if (f >= 0) {
    const ssize_t n = ::read(f, oom, sizeof oom - 1);
    oom[n > 0 ? n - 1 : 0] = '\0';
    ::close(f);
  }
  r += std::string("oom=") + oom + "\n";
  const mode_t mascaraArquivos = ::umask(0);
  r += "umask=" + std::to_string(mascaraArquivos) + "\n";
  char pasta[PATH_MAX] = {};
  r += std::string("pasta=") + (::getcwd(pasta, sizeof pasta) != nullptr ? pasta : "?") + "\n";
  r += std::string("fd9=") + (::fcntl(9, F_GETFD) < 0 ? "fechado" : "aberto") + "\n";
  struct stat entrada {};
  struct stat nulo {};
  ::fstat(STDIN_FILENO, &entrada);
  ::stat("/dev/null", &nulo);
  r += std::string("entrada=") + (entrada.st_rdev == nulo.st_rdev ? "nulo" : "outra") + "\n";
  r += std::string("sessao=") + (::getsid(0) == ::getpid() ? "propria" : "outra") + "\n";
  r += std::string("grupo=") + (::getpgrp() == ::getpid() ? "proprio" : "outro") + "\n";
  // The I/O class (ioprio_get's top bits: 0 none, 3 idle) and the CPUs.
  r += "io=" + std::to_string(::syscall(SYS_ioprio_get, 1, 0) >> 13) + "\n";
  cpu_set_t cpus;
  ::sched_getaffinity(0, sizeof cpus, &cpus);
  r += "cpus=" + std::to_string(CPU_COUNT(&cpus)) + "\n";
  (void)!::write(STDOUT_FILENO, r.data(), r.size());
  ::_exit(kCodigo);
}

// Whether this root may raise a hard limit (a container's root may lack it).
bool xlPodeSubirLimites() {
  std::ifstream status("/proc/self/status");
  for (std::string linha; std::getline(status, linha);) {
    if (linha.rfind("CapEff:", 0) == 0) {
      return (std::stoull(linha.substr(7), nullptr, 16) >> CAP_SYS_RESOURCE) & 1U;
    }
  }
  return false;
}

struct Fim {
  int codigo = -1;
  std::string saida;
};

// A caller that changed all it could, `rigido` its hard file-size limit too,
// `lider` leading its process group; what the process that goes on reports.
Fim xoChamar(bool lider, bool rigido) {
  Fim fim;
  int tubo[2];
  if (::pipe(tubo) != 0) return fim;
  const pid_t chamador = ::fork();
  if (chamador < 0) return fim;
  if (chamador == 0) {
    ::close(tubo[0]);
    ::dup2(tubo[1], STDOUT_FILENO);
    ::close(tubo[1]);
    struct rlimit limite {};
    ::getrlimit(RLIMIT_FSIZE, &limite);
    limite.rlim_cur = 2048000;
    if (rigido) limite.rlim_max = 2048000;
    ::setrlimit(RLIMIT_FSIZE, &limite);
    ::getrlimit(RLIMIT_NOFILE, &limite);
    limite.rlim_cur = 16;
    ::setrlimit(RLIMIT_NOFILE, &limite);
    ::signal(SIGTERM, SIG_IGN);
    ::signal(SIGCHLD, SIG_IGN);  // a wait for a child would never see it end
    ::signal(SIGHUP, SIG_IGN);
    sigset_t bloqueados;
    ::sigemptyset(&bloqueados);
    ::sigaddset(&bloqueados, SIGUSR1);
    ::sigaddset(&bloqueados, SIGINT);
    ::sigprocmask(SIG_BLOCK, &bloqueados, nullptr);
    (void)!::nice(10);
    const int oom = ::open("/proc/self/oom_score_adj", O_WRONLY);
    (void)!::write(oom, "500\n", 4);
    ::close(oom);
    constexpr long kIoprioOcioso = 3L << 13;  // IOPRIO_PRIO_VALUE(IOPRIO_CLASS_IDLE, 0)
    (void)!::syscall(SYS_ioprio_set, 1, 0, kIoprioOcioso);
    cpu_set_t uma;
    CPU_ZERO(&uma);
    CPU_SET(0, &uma);
    ::sched_setaffinity(0, sizeof uma, &uma);
    ::umask(077);
    (void)!::chdir("/tmp");
    ::dup2(STDOUT_FILENO, 9);
    if (lider) ::setpgid(0, 0);
    std::string erro;
    std::string limiteCurto;
    if (!xlPartirDoEstadoConhecido(erro, limiteCurto)) {
      const std::string linha = "erro=" + erro + "\n";
      (void)!::write(STDOUT_FILENO, linha.data(), linha.size());
      ::_exit(3);
    }
    if (!limiteCurto.empty()) {
      const std::string linha = "limite=" + limiteCurto + "\n";
      (void)!::write(STDOUT_FILENO, linha.data(), linha.size());
    }
    xRelatar();
  }
  ::close(tubo[1]);
  char bloco[512];
  for (ssize_t n; (n = ::read(tubo[0], bloco, sizeof bloco)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    fim.saida.append(bloco, static_cast<std::size_t>(n));
  }
  ::close(tubo[0]);
  int estado = 0;
  if (::waitpid(chamador, &estado, 0) == chamador && WIFEXITED(estado)) {
    fim.codigo = WEXITSTATUS(estado);
  }
  return fim;
}

// What the process that goes on has: every CPU this test's process may use.
std::string xaEstadoConhecido() {
  cpu_set_t cpus;
  ::sched_getaffinity(0, sizeof cpus, &cpus);
  return "fsize=sem\nnofile=1024\nTERM=padrão\nCHLD=padrão\nHUP=padrão\nbloqueados=0\n"
         "nice=0\noom=0\numask=18\npasta=/\nfd9=fechado\nentrada=nulo\nsessao=propria\n"
         "grupo=proprio\nio=0\ncpus=" +
         std::to_string(CPU_COUNT(&cpus)) + "\n";
}

TEST(InicioConhecido, ChamadorNaoDeixaNadaSeu) {
  if (::geteuid() != 0) GTEST_SKIP() << "o instalador roda como root: o teste também";
  for (const bool lider : {true, false}) {
    SCOPED_TRACE(lider ? "líder do seu grupo" : "no grupo de quem o abriu");
    const Fim fim = xoChamar(lider, false);
    EXPECT_EQ(fim.codigo, kCodigo) << fim.saida;
    EXPECT_EQ(fim.saida, xaEstadoConhecido());
  }
}

// A hard file-size limit: lifted by a root that may raise limits; else the
// rest of the known start is made all the same and the limit is named (the
// install that would run in it is refused; one the system manager starts
// is not: pacote/ExecucaoInstalador.h).
TEST(InicioConhecido, LimiteRigidoDoChamador) {
  if (::geteuid() != 0) GTEST_SKIP() << "o instalador roda como root: o teste também";
  const Fim fim = xoChamar(true, true);
  EXPECT_EQ(fim.codigo, kCodigo) << fim.saida;
  if (xlPodeSubirLimites()) {
    EXPECT_EQ(fim.saida, xaEstadoConhecido());
  } else {
    std::string esperado = xaEstadoConhecido();
    esperado.replace(esperado.find("fsize=sem"), 9, "fsize=limitado");
    EXPECT_EQ(fim.saida,
              "limite=o limite RLIMIT_FSIZE de quem pediu a atualização (2048000) é menor que o "
              "que a instalação precisa, e o administrador não tem como desfazê-lo aqui (sem "
              "CAP_SYS_RESOURCE)\n" + esperado);
  }
}

}  // namespace
}  // namespace vantor::testes
