/*
 * Ends process trees through pidfds, and finds the trees to end by the folder their executables
 * lie in. Scans only gather pids with their start times; xnAbrirConferido opens each one later and
 * turns down a number that has passed to another process. The folder search asks xlPastaDoSistema
 * first, then hands its matches to the same recursive xEncerrarArvore that xEncerrarArvorePid
 * starts from a bare pid.
 */
#include "base/ArvoreProcessos.h"

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "base/Arquivos.h"
#include "base/LeituraProc.h"
#include "base/RegistroProcessos.h"
#include "base/Texto.h"

namespace vantor {

namespace {

namespace fs = std::filesystem;

constexpr int kProfundidadeArvore = 8;
constexpr int kFilhosPorProcesso = 64;

}  // namespace

// Through syscall(): the C library's header for these lacks C linkage here.
int xnAbrirPidfd(pid_t pid, unsigned bandeiras) {
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, bandeiras));
}
void xSinalPidfd(int pidfd, int sinal) {
  ::syscall(SYS_pidfd_send_signal, pidfd, sinal, nullptr, 0u);
}

int xnAbrirConferido(pid_t pid, std::uint64_t inicio) {
  if (pid <= 0 || inicio == 0) return -1;
  const int fd = xnAbrirPidfd(pid, 0);
  if (fd < 0) return -1;
  // From here on the pidfd names one process; reading /proc by the number
  // tells whether that one is still the process we mean.
  EstadoProcesso e;
  if (!xlLerEstado(pid, e) || e.inicio != inicio || xlZumbi(e)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void xEncerrarArvore(int pidfd, pid_t pid, int profundidade) {
  if (pid == ::getpid()) return;
  xSinalPidfd(pidfd, SIGSTOP);
  // Counting from 0, depths 0 to 7 look for children; a process at depth 8 is only stopped and
  // killed.
  if (profundidade < kProfundidadeArvore) {
    pid_t filhos[kFilhosPorProcesso];
    std::uint64_t inicios[kFilhosPorProcesso];
    int quantos = 0;
    xPercorrerProcessos([&](pid_t outro) {
      EstadoProcesso e;
      if (outro != pid && xlLerEstado(outro, e) && e.pai == pid && !xlZumbi(e)) {
        filhos[quantos] = outro;
        inicios[quantos] = e.inicio;
        ++quantos;
      }
      // The 64th child fills index 63, and the false returned then ends the scan before a write
      // past the arrays.
      return quantos < kFilhosPorProcesso;
    });
    for (int i = 0; i < quantos; ++i) {
      const int fd = xnAbrirConferido(filhos[i], inicios[i]);
      if (fd < 0) continue;
      xEncerrarArvore(fd, filhos[i], profundidade + 1);
      ::close(fd);
    }
  }
  // The parent goes last: killed earlier, its children would get another parent and the e.pai ==
  // pid test would miss them.
  xSinalPidfd(pidfd, SIGKILL);
}

void xEncerrarArvorePid(pid_t pid) {
  if (pid <= 0) return;
  const int fd = xnAbrirPidfd(pid, 0);
  if (fd < 0) return;
  xEncerrarArvore(fd, pid, 0);
  ::close(fd);
}

namespace {

fs::path xoResolvida(const fs::path& pasta) {
  std::error_code ec;
  fs::path real = fs::weakly_canonical(pasta, ec);
  // Falls back to tidying the path as text, with links left unresolved.
  if (ec) real = pasta.lexically_normal();
  // No trailing separator: "/usr/" and "/usr" are one folder.
  if (real.has_relative_path() && !real.has_filename()) real = real.parent_path();
  return real;
}

}  // namespace

bool xlPastaDoSistema(const fs::path& pasta) {
  const fs::path real = xoResolvida(pasta);
  if (!real.is_absolute()) return false;
  const fs::path relativa = real.relative_path();
  const auto partes = std::distance(relativa.begin(), relativa.end());
  // "/" has 0 parts and "/opt" has 1, so both stop here; "/opt/app" has 2 and goes on.
  if (partes <= 1) return true;
  const fs::path mae = real.parent_path();
  if (mae == "/usr") return true;
  if (mae == "/usr/local") {
    for (const char* nome : {"bin", "sbin", "lib", "lib64", "libexec", "share", "etc", "games"}) {
      if (real.filename() == nome) return true;
    }
  }
  const char* home = std::getenv("HOME");
  // Both sides are resolved, so a home reached through a link still matches.
  return home != nullptr && *home == '/' && real == xoResolvida(home);
}

int xnEncerrarProcessosDaPasta(const fs::path& pasta) {
  if (pasta.empty()) return 0;
  if (xlPastaDoSistema(pasta)) return -1;
  const fs::path real = xoResolvida(pasta);
  std::string prefixo = xaTextoCaminho(real);
  // The closing slash keeps "/opt/app" from matching a program in "/opt/app2".
  if (!xlTerminaCom(prefixo, "/")) prefixo += "/";

  const pid_t eu = ::getpid();
  std::vector<ProcessoRegistrado> achados;
  xPercorrerProcessos([&](pid_t outro) {
    int codigo = 0;
    EstadoProcesso e;
    if (outro != eu && xlComecaCom(xaNomeImagem(outro, codigo), prefixo) && xlLerEstado(outro, e)) {
      achados.push_back({static_cast<std::uint32_t>(outro), e.inicio});
    }
    return true;
  });
  int encerrados = 0;
  for (const ProcessoRegistrado& p : achados) {
    const pid_t pid = static_cast<pid_t>(p.pid);
    const int fd = xnAbrirConferido(pid, p.criacao);
    // A match may already have ended with an earlier match's tree; it is skipped and not counted,
    // so the result can be lower than the number found.
    if (fd < 0) continue;
    // Still the same process and still running that folder's program (an
    // exec since the scan may have changed it).
    int codigo = 0;
    if (xlComecaCom(xaNomeImagem(pid, codigo), prefixo)) {
      xEncerrarArvore(fd, pid, 0);
      ++encerrados;
    }
    ::close(fd);
  }
  return encerrados;
}

}  // namespace vantor
