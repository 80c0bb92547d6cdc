/*
 * Carries termination signals from the handler to the owner's function through a non-blocking
 * pipe. xlInstalar creates the pipe, hands its read end to the event loop and installs the
 * handlers last; from then on xAoSinal writes one byte per signal and xLerPipe drains them. The
 * write end is a file-level atomic because a signal handler receives no object pointer.
 */
#include "app/desktop/AvisoEncerramento.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <wx/evtloop.h>
#include <wx/evtloopsrc.h>

#include <atomic>
#include <cerrno>

#include "base/Texto.h"

namespace vantor {

namespace {

std::atomic<int> escritaPipe{-1};

void xAoSinal(int sinal) {
  // The interrupted code may be about to read errno, which write can change, so it is restored on
  // the way out.
  const int erroAntes = errno;
  const int fd = escritaPipe.load();
  if (fd >= 0) {
    const unsigned char byte = static_cast<unsigned char>(sinal);
    // Non-blocking: with the pipe full, a close is already on its way.
    [[maybe_unused]] const ssize_t n = write(fd, &byte, 1);
  }
  errno = erroAntes;
}

class Manipulador : public wxEventLoopSourceHandler {
 public:
  explicit Manipulador(AvisoEncerramento& dono) : dono(dono) {}
  void OnReadWaiting() override { dono.xLerPipe(); }
  void OnWriteWaiting() override {}
  void OnExceptionWaiting() override {}

 private:
  AvisoEncerramento& dono;
};

}  // namespace

AvisoEncerramento::AvisoEncerramento(std::function<void(int sinal)> aoSinal)
    : aoSinal(std::move(aoSinal)) {}

AvisoEncerramento::~AvisoEncerramento() {
  // leitura leaves -1 only when xlInstalar succeeds, so otherwise there is nothing to undo.
  if (leitura < 0) return;
  // The default actions return first so that no new signal uses the pipe; the event source then
  // goes before its handler and before the descriptor it watches is closed.
  for (const int sinal : kSinaisEncerramento) signal(sinal, SIG_DFL);
  delete fonte;
  delete static_cast<Manipulador*>(manipulador);
  const int escrita = escritaPipe.exchange(-1);
  if (escrita >= 0) close(escrita);
  close(leitura);
}

bool AvisoEncerramento::xlInstalar(std::string& erro) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    erro = xaComErro("pipe de sinais falhou", errno);
    return false;
  }
  auto* novo = new Manipulador(*this);
  fonte = wxEventLoopBase::AddSourceForFD(fds[0], novo, wxEVENT_SOURCE_INPUT);
  if (fonte == nullptr) {
    delete novo;
    close(fds[0]);
    close(fds[1]);
    erro = "o laço de eventos não observa o pipe de sinais";
    return false;
  }
  manipulador = novo;
  leitura = fds[0];
  // Stored before the handlers are installed, so the first signal caught already finds the pipe.
  escritaPipe.store(fds[1]);
  struct sigaction acao {};
  acao.sa_handler = &xAoSinal;
  acao.sa_flags = SA_RESTART;
  sigemptyset(&acao.sa_mask);
  for (const int sinal : kSinaisEncerramento) sigaction(sinal, &acao, nullptr);
  return true;
}

void AvisoEncerramento::xLerPipe() {
  unsigned char bytes[64];
  for (;;) {
    const ssize_t n = read(leitura, bytes, sizeof bytes);
    if (n < 0 && errno == EINTR) continue;
    // An empty pipe gives -1 with EAGAIN, the normal way out of this loop.
    if (n <= 0) return;
    for (ssize_t i = 0; i < n; ++i) {
      if (aoSinal) aoSinal(bytes[i]);
    }
  }
}

}  // namespace vantor
