/*
 * Runs a step in a forked child and gives back its code and text, or gives up at a deadline. The
 * child writes its text to a pipe and exits with the code; the parent gathers the text until the
 * pipe closes, then reaps the child for the code. On a timeout or a failed poll or read, the child
 * is killed first and then waited for a bounded time.
 */
#include "pacote/FilhoComPrazo.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "base/Arquivos.h"
#include "base/ProcessoFilho.h"

namespace vantor {

namespace {

// How long a killed child is waited for before it is left.
constexpr int kEsperaMorto = 5000;

}  // namespace

int xnRodarEmFilhoComPrazo(const std::function<int(std::string& erro)>& passo, int msPrazo,
                           std::string& erro, bool& esgotado) {
  esgotado = false;
  int tubo[2];
  if (::pipe2(tubo, O_CLOEXEC) != 0) {
    erro = std::string("pipe: ") + std::strerror(errno);
    return -1;
  }
  Descritor leitura(tubo[0]);
  Descritor escrita(tubo[1]);
  const pid_t filho = ::fork();
  if (filho < 0) {
    erro = std::string("fork: ") + std::strerror(errno);
    return -1;
  }
  if (filho == 0) {
    // Only the pipe: a child held by a file system that never answers
    // holds no lock of the installer's.
    const unsigned fd = static_cast<unsigned>(escrita.xnValor());
    // Closes the descriptors on both sides of the pipe's end: with fd 5, 3 to 4 here and 6 upwards
    // next.
    if (fd > 3) ::close_range(3, fd - 1, 0);
    ::close_range(std::max(fd + 1, 3u), ~0u, 0);
    std::string texto;
    // Only the low eight bits survive the exit: 256 would come back as 0.
    const int codigo = passo(texto);
    for (std::size_t feito = 0; feito < texto.size();) {
      const ssize_t n = ::write(escrita.xnValor(), texto.data() + feito, texto.size() - feito);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      feito += static_cast<std::size_t>(n);
    }
    ::_exit(codigo & 0xff);
  }
  // Without this the parent's own copy would keep the pipe open and read would never return 0.
  escrita.xFechar();
  // The child's words until it closes its end (it ends), or the bound.
  std::string texto;
  bool matar = false;
  const auto prazo = std::chrono::steady_clock::now() + std::chrono::milliseconds(msPrazo);
  while (true) {
    const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(
                           prazo - std::chrono::steady_clock::now())
                           .count();
    if (resta <= 0) {
      esgotado = matar = true;
      break;
    }
    pollfd p{leitura.xnValor(), POLLIN, 0};
    const int prontos = ::poll(&p, 1, static_cast<int>(resta));
    if (prontos < 0 && errno != EINTR) {
      matar = true;
      break;
    }
    // A timeout or an interrupted poll goes back to the deadline check above.
    if (prontos <= 0) continue;
    char bloco[1024];
    const ssize_t lidos = ::read(leitura.xnValor(), bloco, sizeof bloco);
    if (lidos > 0) {
      // Past the cap the bytes are still read but dropped, so a wordy child does not block on a
      // full pipe.
      if (texto.size() < 65536) texto.append(bloco, static_cast<std::size_t>(lidos));
      continue;
    }
    if (lidos == 0) break;
    if (errno != EINTR) {
      matar = true;
      break;
    }
  }
  int estado = 0;
  if (matar) {
    ::kill(filho, SIGKILL);
    xlEsperarFilho(filho, -1, kEsperaMorto, estado);
    if (!esgotado) erro = "não deu para acompanhar o processo que lia";
    return -1;
  }
  // It closed its end: it is ending.
  if (!xlEsperarFilho(filho, -1, kEsperaMorto, estado)) {
    ::kill(filho, SIGKILL);
    erro = "o processo que lia não terminou depois de responder";
    return -1;
  }
  if (!WIFEXITED(estado)) {
    erro = "o processo que lia terminou pelo sinal " + std::to_string(WTERMSIG(estado));
    return -1;
  }
  erro = texto;
  return WEXITSTATUS(estado);
}

}  // namespace vantor
