#include "pacote/SaidaInstalador.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>

#include "base/Texto.h"

namespace vantor {

namespace {

// SIGPIPE ignored while the line is written only: apt and dpkg, started
// later, get its default action.
class SemSigpipe {
 public:
  SemSigpipe() {
    struct sigaction ignorar {};
    ignorar.sa_handler = SIG_IGN;
    ::sigemptyset(&ignorar.sa_mask);
    ::sigaction(SIGPIPE, &ignorar, &antes);
  }
  ~SemSigpipe() { ::sigaction(SIGPIPE, &antes, nullptr); }
  SemSigpipe(const SemSigpipe&) = delete;
  SemSigpipe& operator=(const SemSigpipe&) = delete;

 private:
  struct sigaction antes {};
};

}  // namespace

bool xlEscreverLinhaInstalador(int fd, const std::string& texto, int msEspera) {
  // Room for the cut's "…" and the newline within one atomic write.
  std::string linha = xaTextoVisivel(texto, PIPE_BUF - 16);
  if (linha.size() > PIPE_BUF - 1) linha.resize(PIPE_BUF - 1);
  linha += '\n';
  const SemSigpipe semSigpipe;
  // A pipe or socket (the caller's) is written without blocking; the
  // descriptor is only the installer's and its children's. A terminal or a
  // file is written as it is.
  struct stat dados {};
  if (::fstat(fd, &dados) != 0) return false;
  const bool semBloquear = S_ISFIFO(dados.st_mode) || S_ISSOCK(dados.st_mode);
  if (semBloquear) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  const auto prazo = std::chrono::steady_clock::now() + std::chrono::milliseconds(msEspera);
  while (true) {
    const ssize_t escritos = ::write(fd, linha.data(), linha.size());
    if (escritos == static_cast<ssize_t>(linha.size())) return true;
    if (escritos >= 0 || !semBloquear) {
      if (escritos < 0 && errno == EINTR) continue;
      return false;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN) return false;
    const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(
                           prazo - std::chrono::steady_clock::now())
                           .count();
    if (resta <= 0) return false;
    pollfd espera{fd, POLLOUT, 0};
    ::poll(&espera, 1, static_cast<int>(resta));
  }
}

}  // namespace vantor
