#include "base/ProcessoSolto.h"

#include <poll.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <thread>

#include "base/Arquivos.h"
#include "base/ArvoreProcessos.h"
#include "base/ProcessoFilho.h"
#include "base/Texto.h"

namespace vantor {

namespace {

namespace fs = std::filesystem;

}  // namespace

bool xlAbrirProcessoSolto(const fs::path& programa, const std::vector<std::string>& argumentos,
                          std::string& erro) {
  std::error_code ec;
  // Relative to the caller's folder, not to the program's.
  const fs::path absoluto = programa.empty() ? programa : fs::absolute(programa, ec);
  return xlAbrirProcessoSolto(absoluto, argumentos, absoluto.parent_path(), erro);
}

namespace {

// Starts it: 0, else posix_spawn's error number; `erro` says which step failed.
int xnAbrirSolto(const fs::path& programa, const std::vector<std::string>& argumentos,
                 const fs::path& pasta, std::string& erro) {
  std::error_code ec;
  const fs::path absoluto = programa.empty() ? programa : fs::absolute(programa, ec);
  LinhaComando linha;
  if (!xlMontarLinhaPrograma(absoluto, argumentos, linha, erro)) return EINVAL;
  OpcoesFilho opcoes;
  opcoes.novaSessao = true;
  opcoes.pasta = pasta.empty() ? pasta : fs::absolute(pasta, ec);
  pid_t pid = 0;
  if (const int r = xnIniciarFilho(linha, opcoes, pid); r != 0) {
    erro = xaComErro("posix_spawn falhou", r);
    return r;
  }
  // Nobody waits for a detached program, so it would stay a zombie until we
  // exit; a thread of its own collects it whenever it ends.
  std::thread([pid] {
    int situacao = 0;
    while (::waitpid(pid, &situacao, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return 0;
}

}  // namespace

bool xlAbrirProcessoSolto(const fs::path& programa, const std::vector<std::string>& argumentos,
                          const fs::path& pasta, std::string& erro) {
  return xnAbrirSolto(programa, argumentos, pasta, erro) == 0;
}

int xnAbrirProcessoSolto(const fs::path& programa, const std::vector<std::string>& argumentos,
                         const fs::path& pasta) {
  std::string erro;
  return xnAbrirSolto(programa, argumentos, pasta, erro);
}

fs::path xoProcurarNoPath(const std::string&) { return {}; }

void xEsperarProcessoTerminar(std::int64_t pid, int segundos) {
  xEsperarProcessoTerminar(pid,
                           std::chrono::milliseconds(static_cast<std::int64_t>(segundos) * 1000));
}

void xEsperarProcessoTerminar(std::int64_t pid, std::chrono::milliseconds prazo) {
  if (pid <= 0 || pid > INT_MAX) return;
  Descritor pidfd(xnAbrirPidfd(static_cast<pid_t>(pid), 0));
  if (pidfd.xnValor() < 0) return;
  // The kernel's poll measures this wait, so its end is on the monotonic
  // clock poll counts on: a settable clock would stand still while poll runs
  // out.
  const auto fim = std::chrono::steady_clock::now() + prazo;
  for (;;) {
    const std::int64_t resta =
        std::chrono::ceil<std::chrono::milliseconds>(fim - std::chrono::steady_clock::now())
            .count();
    if (resta <= 0) return;
    pollfd p{pidfd.xnValor(), POLLIN, 0};
    const int r = ::poll(&p, 1, static_cast<int>(std::min<std::int64_t>(resta, INT_MAX)));
    if (r != 0 && !(r < 0 && errno == EINTR)) return;
  }
}

}  // namespace vantor
