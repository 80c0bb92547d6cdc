#include "base/ExecucaoProcesso.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/Arquivos.h"
#include "base/ArvoreProcessos.h"
#include "base/GrupoProcessos.h"
#include "base/ProcessoFilho.h"
#include "base/Texto.h"

namespace vantor {

namespace {

namespace fs = std::filesystem;

constexpr int kEsperaFinalMs = 5000;
constexpr int kTurnoEsperaMs = 50;

}  // namespace

ResultadoProcesso xoExecutarProcesso(const fs::path& programa,
                                     const std::vector<std::string>& argumentos, int segundos,
                                     GrupoProcessos* grupo, const std::atomic<bool>* cancelar) {
  return xoExecutarProcesso(programa, argumentos,
                            std::chrono::milliseconds(static_cast<std::int64_t>(segundos) * 1000),
                            grupo, cancelar, xoRelogioSistema());
}

ResultadoProcesso xoExecutarProcesso(const fs::path& programa,
                                     const std::vector<std::string>& argumentos,
                                     std::chrono::milliseconds prazo, GrupoProcessos* grupo,
                                     const std::atomic<bool>* cancelar, Relogio& relogio) {
  // The limit counts from the call, before the child exists: whatever the
  // child does first (and a clock moved meanwhile) is inside it.
  const std::int64_t prazoFinal = relogio.xnAgoraMs() + prazo.count();
  ResultadoProcesso r;
  LinhaComando linha;
  if (!xlMontarLinhaPrograma(programa, argumentos, linha, r.erro)) return r;

  int tubo[2];
  if (::pipe2(tubo, O_CLOEXEC) != 0) {
    r.erro = xaComErro("pipe falhou", errno);
    return r;
  }
  Descritor leitura(tubo[0]);
  Descritor escrita(tubo[1]);

  OpcoesFilho opcoes;
  opcoes.saida = escrita.xnValor();
  const pid_t grupoDado = grupo != nullptr ? grupo->xoIdentificador() : 0;
  opcoes.grupo = grupoDado;
  pid_t pid = 0;
  const int falha = xnIniciarFilho(linha, opcoes, pid);
  // From here only the child holds the write end: the pipe reaches its end
  // once the child and whatever it passed the pipe to have closed it.
  escrita.xFechar();
  if (falha != 0) {
    r.erro = xaComErro("posix_spawn falhou", falha);
    return r;
  }
  r.iniciou = true;
  Descritor pidfd(xnAbrirPidfd(pid, 0));
  ::fcntl(leitura.xnValor(), F_SETFL, ::fcntl(leitura.xnValor(), F_GETFL) | O_NONBLOCK);

  // The child stays unreaped until the end, so its pid (and its group id)
  // cannot be reused while we may still signal it.
  auto encerrar = [&] {
    if (grupoDado > 0) {
      if (pidfd.xnValor() >= 0) {
        xEncerrarArvore(pidfd.xnValor(), pid, 0);
      } else {
        ::kill(pid, SIGKILL);
      }
    } else {
      ::kill(-pid, SIGKILL);
    }
  };

  char buffer[4096];
  for (;;) {
    if (cancelar != nullptr && cancelar->load()) {
      r.cancelado = true;
      encerrar();
      break;
    }
    const std::int64_t agora = relogio.xnAgoraMs();
    if (agora >= prazoFinal) {
      r.tempoEsgotado = true;
      encerrar();
      break;
    }
    const std::int64_t resta = prazoFinal - agora;
    pollfd p{leitura.xnValor(), POLLIN, 0};
    const int prontos =
        ::poll(&p, 1, static_cast<int>(std::min<std::int64_t>(resta, kTurnoEsperaMs)));
    if (prontos < 0 && errno != EINTR) break;
    if (prontos <= 0) continue;
    const ssize_t lidos = ::read(leitura.xnValor(), buffer, sizeof buffer);
    if (lidos > 0) {
      // Past the cap the pipe is still drained, so the child never blocks.
      if (r.saida.size() <= kLimiteSaida) r.saida.append(buffer, static_cast<std::size_t>(lidos));
      continue;
    }
    if (lidos == 0) break;  // every copy of the write end is closed
    if (errno != EAGAIN && errno != EINTR) break;
  }

  int status = 0;
  if (!r.tempoEsgotado && !r.cancelado) {
    // The output closed: the program has until the deadline, and at most
    // kEsperaFinalMs, to end. One that runs on is ended like a time-out.
    const std::int64_t resta =
        std::clamp<std::int64_t>(prazoFinal - relogio.xnAgoraMs(), 0, kEsperaFinalMs);
    if (!xlEsperarFilho(pid, pidfd.xnValor(), static_cast<int>(resta), status)) {
      r.tempoEsgotado = true;
      encerrar();
      xlEsperarFilho(pid, pidfd.xnValor(), kEsperaFinalMs, status);
      r.codigo = kCodigoAindaAtivo;
      return r;
    }
  } else if (!xlEsperarFilho(pid, pidfd.xnValor(), kEsperaFinalMs, status)) {
    r.codigo = kCodigoAindaAtivo;  // ended, but not gone yet
    return r;
  }
  r.codigo = xnCodigoSaida(status, r.tempoEsgotado || r.cancelado);
  return r;
}

}  // namespace vantor
