#pragma once

// A child process where /proc is not mounted (a chroot, a container): its
// mount namespace covers /proc with an empty tmpfs, so the links of the
// process's descriptors there are really gone.

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/Arquivos.h"
#include "testes/base/TemporariosTeste.h"

namespace vantor::testes {

// What the child says when the system refuses it a /proc of its own to hide.
inline constexpr const char* kRecusa = "recusado: ";

inline bool xlEscrever(const char* caminho, const std::string& texto) {
  const int fd = ::open(caminho, O_WRONLY | O_CLOEXEC);
  const bool escrito =
      fd >= 0 && ::write(fd, texto.data(), texto.size()) == static_cast<ssize_t>(texto.size());
  if (fd >= 0) ::close(fd);
  return escrito;
}

// Puts the calling process (a child, single-threaded as a new user namespace
// asks) in a mount namespace of its own whose /proc is an empty tmpfs: as
// root directly, else inside a user namespace that maps only its own user
// and group, as an unprivileged process may. Empty when done, else the step
// the system refused.
inline std::string xaEsconderProc() {
  if (::geteuid() != 0 || ::unshare(CLONE_NEWNS) != 0) {
    const std::string usuario = std::to_string(::geteuid());
    const std::string grupo = std::to_string(::getegid());
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
      return std::string("unshare: ") + std::strerror(errno);
    }
    if (!xlEscrever("/proc/self/setgroups", "deny") ||
        !xlEscrever("/proc/self/uid_map", usuario + " " + usuario + " 1") ||
        !xlEscrever("/proc/self/gid_map", grupo + " " + grupo + " 1")) {
      return std::string("uid_map: ") + std::strerror(errno);
    }
  }
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      ::mount("vazio", "/proc", "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, "size=16k") != 0) {
    return std::string("mount: ") + std::strerror(errno);
  }
  struct stat st {};
  if (::stat("/proc/self/fd", &st) == 0) return "/proc/self/fd continua visível";
  return "";
}

// A child without /proc that runs `gravar` and ends; with `pararNaRenomeacao`
// it stops itself (SIGSTOP) at the rename of its temporary instead, that file
// still open. It says (xaFim) a refusal of the system (kRecusa), the error of
// a write that failed, or nothing. One still there when the object goes is
// killed.
class FilhoSemProc {
 public:
  explicit FilhoSemProc(const std::function<std::string()>& gravar,
                        bool pararNaRenomeacao = false) {
    std::vector<Regra> regras;
    xAcrescentarRenomeacao(regras, SECCOMP_RET_TRAP);
    std::vector<sock_filter> filtro = xoFiltroChamadas(regras);
    int tubo[2];
    if (::pipe2(tubo, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(tubo[0]);
      std::string dito = xaEsconderProc();
      if (!dito.empty()) {
        dito = kRecusa + dito;
      } else {
        if (pararNaRenomeacao) {
          struct sigaction acao {};
          acao.sa_handler = [](int) { ::raise(SIGSTOP); };
          ::sigaction(SIGSYS, &acao, nullptr);
          if (!xlAplicarFiltro(filtro)) ::_exit(2);
        }
        dito = gravar();
      }
      ::_exit(dito.empty() || xlGravarTudo(tubo[1], dito) ? 0 : 3);
    }
    ::close(tubo[1]);
    if (pid_ > 0) {
      saida_ = tubo[0];
    } else {
      ::close(tubo[0]);
    }
  }
  ~FilhoSemProc() {
    if (saida_ >= 0) ::close(saida_);
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  FilhoSemProc(const FilhoSemProc&) = delete;
  FilhoSemProc& operator=(const FilhoSemProc&) = delete;

  // Waits until the child stops; false when it ended instead.
  bool xlParou() {
    if (pid_ <= 0 || ::waitpid(pid_, &estado_, WUNTRACED) != pid_) return false;
    if (WIFSTOPPED(estado_)) return true;
    pid_ = -1;
    return false;
  }
  void xMatar() const {
    if (pid_ > 0) ::kill(pid_, SIGKILL);
  }

  // Waits for the child's end: what it said, or how it ended otherwise.
  std::string xaFim() {
    if (saida_ < 0) return "fork falhou";
    std::string dito;
    char pedaco[256];
    ssize_t lidos = 0;
    while ((lidos = ::read(saida_, pedaco, sizeof(pedaco))) != 0) {
      if (lidos > 0) {
        dito.append(pedaco, static_cast<std::size_t>(lidos));
      } else if (errno != EINTR) {
        break;
      }
    }
    ::close(saida_);
    saida_ = -1;
    if (pid_ > 0 && ::waitpid(pid_, &estado_, 0) != pid_) estado_ = -1;
    pid_ = -1;
    if (!WIFEXITED(estado_) || WEXITSTATUS(estado_) != 0) {
      dito += " (o filho terminou com o estado " + std::to_string(estado_) + ")";
    }
    return dito;
  }

 private:
  pid_t pid_ = -1;
  int saida_ = -1;
  int estado_ = 0;
};

}  // namespace vantor::testes
