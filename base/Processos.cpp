#include "base/Processos.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "base/Comum.h"
#include "base/Log.h"
#include "base/Sistema.h"

extern char** environ;

namespace vantor {

namespace {

namespace fs = std::filesystem;
using Relogio = std::chrono::steady_clock;

constexpr int kProfundidadeArvore = 8;
constexpr int kFilhosPorProcesso = 64;
constexpr int kEsperaGrupoMs = 3000;
constexpr int kEsperaFinalMs = 5000;
constexpr int kTurnoLeituraMs = 50;
constexpr char kPkexec[] = "/usr/bin/pkexec";
// pkexec's own exit codes: the user dismissed the prompt; not authorised or failed.
constexpr int kPkexecDispensado = 126;
constexpr int kPkexecRecusado = 127;

std::atomic<pid_t> pidEmergencia{0};
std::atomic<pid_t> trabalhoEmergencia{0};

// Through syscall(): the C library's header for these lacks C linkage here.
int xnAbrirPidfd(pid_t pid, unsigned bandeiras) {
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, bandeiras));
}
void xSinalPidfd(int pidfd, int sinal) {
  ::syscall(SYS_pidfd_send_signal, pidfd, sinal, nullptr, 0u);
}

// ---- /proc without heap memory (the emergency end may run anywhere) ----

// "/proc/<pid>/<nome>" into a fixed buffer.
void xMontarCaminhoProc(char (&caminho)[64], pid_t pid, const char* nome) {
  char digitos[16];
  int n = 0;
  unsigned valor = static_cast<unsigned>(pid);
  do {
    digitos[n++] = static_cast<char>('0' + valor % 10);
    valor /= 10;
  } while (valor != 0 && n < 15);
  int i = 0;
  for (const char* p = "/proc/"; *p != '\0'; ++p) caminho[i++] = *p;
  while (n > 0) caminho[i++] = digitos[--n];
  caminho[i++] = '/';
  for (const char* p = nome; *p != '\0' && i < 63; ++p) caminho[i++] = *p;
  caminho[i] = '\0';
}

// A small file of /proc read whole into the buffer; its length or -1.
ssize_t xnLerProc(pid_t pid, const char* nome, char* buffer, std::size_t tamanho) {
  char caminho[64];
  xMontarCaminhoProc(caminho, pid, nome);
  const int fd = ::open(caminho, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  std::size_t total = 0;
  while (total < tamanho) {
    const ssize_t n = ::read(fd, buffer + total, tamanho - total);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    total += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return static_cast<ssize_t>(total);
}

// The kernel's name of the process (/proc/PID/comm): the executable file
// name cut at 15 bytes. It changes when the process executes another program.
std::string xaNomeKernel(pid_t pid) {
  char nome[32];
  const ssize_t n = xnLerProc(pid, "comm", nome, sizeof nome);
  if (n <= 0) return {};
  std::string texto(nome, static_cast<std::size_t>(n));
  if (texto.back() == '\n') texto.pop_back();
  return texto;
}

struct EstadoProcesso {
  char estado = '?';
  pid_t pai = 0;
  pid_t grupo = 0;
  std::uint64_t inicio = 0;  // start time, clock ticks since boot
};

// Fields 3 (state), 4 (parent), 5 (process group) and 22 (start time) of
// /proc/PID/stat. The name (field 2) may hold blanks and parentheses, so the
// fields are counted from the last ')'.
bool xlLerEstado(pid_t pid, EstadoProcesso& e) {
  char texto[2048];
  const ssize_t n = xnLerProc(pid, "stat", texto, sizeof texto - 1);
  if (n <= 0) return false;
  texto[n] = '\0';
  const char* p = std::strrchr(texto, ')');
  if (p == nullptr) return false;
  ++p;
  for (int campo = 3; campo <= 22; ++campo) {
    while (*p == ' ') ++p;
    if (*p == '\0') return false;
    const char* inicioCampo = p;
    while (*p != ' ' && *p != '\0' && *p != '\n') ++p;
    if (campo == 3) {
      e.estado = *inicioCampo;
      continue;
    }
    if (campo != 4 && campo != 5 && campo != 22) continue;
    std::uint64_t valor = 0;
    for (const char* d = inicioCampo; d < p; ++d) {
      if (*d < '0' || *d > '9') return false;
      valor = valor * 10 + static_cast<std::uint64_t>(*d - '0');
    }
    if (campo == 4) e.pai = static_cast<pid_t>(valor);
    if (campo == 5) e.grupo = static_cast<pid_t>(valor);
    if (campo == 22) e.inicio = valor;
  }
  return true;
}

bool xlZumbi(const EstadoProcesso& e) { return e.estado == 'Z' || e.estado == 'X'; }

// Calls continuar(pid) for every process in /proc until it answers false.
template <typename Funcao>
void xPercorrerProcessos(Funcao&& continuar) {
  const int fd = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  alignas(8) char buffer[8192];
  for (;;) {
    const ssize_t n = ::getdents64(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    for (ssize_t deslocamento = 0; deslocamento < n;) {
      const auto* entrada = reinterpret_cast<const struct dirent64*>(buffer + deslocamento);
      deslocamento += entrada->d_reclen;
      long valor = 0;
      const char* nome = entrada->d_name;
      if (*nome == '\0') continue;
      for (; *nome >= '0' && *nome <= '9' && valor <= INT_MAX; ++nome)
        valor = valor * 10 + (*nome - '0');
      if (*nome != '\0' || valor <= 0 || valor > INT_MAX) continue;
      if (!continuar(static_cast<pid_t>(valor))) {
        ::close(fd);
        return;
      }
    }
  }
  ::close(fd);
}

// A pidfd for the process only while it still is the one that started at
// `inicio` (a pid reused since then gives -1), and has not ended.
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

// Stops the process so it starts nothing more, ends its children's trees
// (at most 64 children per process, down to the eighth generation), then
// kills it. The calling process is never signalled.
void xEncerrarArvore(int pidfd, pid_t pid, int profundidade) {
  if (pid == ::getpid()) return;
  xSinalPidfd(pidfd, SIGSTOP);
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
      return quantos < kFilhosPorProcesso;
    });
    for (int i = 0; i < quantos; ++i) {
      const int fd = xnAbrirConferido(filhos[i], inicios[i]);
      if (fd < 0) continue;
      xEncerrarArvore(fd, filhos[i], profundidade + 1);
      ::close(fd);
    }
  }
  xSinalPidfd(pidfd, SIGKILL);
}

// For a pid whose identity is certain (our own unreaped child).
void xEncerrarArvorePid(pid_t pid) {
  if (pid <= 0) return;
  const int fd = xnAbrirPidfd(pid, 0);
  if (fd < 0) return;
  xEncerrarArvore(fd, pid, 0);
  ::close(fd);
}

// ---- child processes ----

// Polls the pidfd (or, without one, the pid) until the child ended or the time
// passed; reaps it when it ended. False when it still runs.
bool xlEsperarFilho(pid_t pid, int pidfd, int milissegundos, int& status) {
  const auto fim = Relogio::now() + std::chrono::milliseconds(milissegundos);
  for (;;) {
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) return true;
    if (r < 0 && errno != EINTR) return false;  // not our child (any more)
    const auto resta =
        std::chrono::duration_cast<std::chrono::milliseconds>(fim - Relogio::now()).count();
    if (resta <= 0) return false;
    if (pidfd >= 0) {
      pollfd p{pidfd, POLLIN, 0};
      ::poll(&p, 1, static_cast<int>(std::min<long long>(resta, INT_MAX)));
    } else {
      ::usleep(static_cast<useconds_t>(std::min<long long>(resta, 10) * 1000));
    }
  }
}

int xnCodigoSaida(int status, bool encerradoPorNos) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return encerradoPorNos ? 1 : 128 + WTERMSIG(status);
  return 1;
}

struct OpcoesFilho {
  pid_t grupo = -1;  // -1 keeps the caller's group, 0 a new one, else joins it
  bool novaSessao = false;
  int saida = -1;  // descriptor for standard output and error; -1: /dev/null
  fs::path pasta;  // working folder; empty: the caller's
};

// posix_spawn with a clean slate: standard descriptors as asked, every other
// descriptor closed, default signal handlers, nothing blocked. 0 or an errno.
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
  passo(::posix_spawn_file_actions_addclosefrom_np(&acoes, 3));
  if (!opcoes.pasta.empty())
    passo(::posix_spawn_file_actions_addchdir_np(&acoes, opcoes.pasta.c_str()));

  short bandeiras = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
  sigset_t todos, nenhum;
  sigfillset(&todos);
  sigemptyset(&nenhum);
  passo(::posix_spawnattr_setsigdefault(&atributos, &todos));
  passo(::posix_spawnattr_setsigmask(&atributos, &nenhum));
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
    r = ::posix_spawn(&pid, argv[0], &acoes, &atributos, argv.data(), environ);
  }
  ::posix_spawnattr_destroy(&atributos);
  ::posix_spawn_file_actions_destroy(&acoes);
  return r;
}

bool xlMontar(const fs::path& programa, const std::vector<std::string>& argumentos,
              LinhaComando& linha, std::string& erro) {
  return xlMontarLinhaComando(xaTextoCaminho(programa), argumentos, linha, erro);
}

// "não terminou em N s" (or N ms for a time that is not whole seconds).
std::string xaTempo(std::chrono::milliseconds prazo) {
  const long long ms = prazo.count();
  if (ms % 1000 == 0) return std::to_string(ms / 1000) + " s";
  return std::to_string(ms) + " ms";
}

// The executable file name of a process: the last component of /proc/PID/exe
// (without the " (deleted)" mark of a replaced file). Empty with the errno.
std::string xaNomeImagem(pid_t pid, int& codigo) {
  char caminho[64];
  xMontarCaminhoProc(caminho, pid, "exe");
  char alvo[PATH_MAX];
  const ssize_t n = ::readlink(caminho, alvo, sizeof alvo);
  if (n <= 0) {
    codigo = n < 0 ? errno : ENOENT;
    return {};
  }
  std::string texto(alvo, static_cast<std::size_t>(n));
  if (xlTerminaCom(texto, " (deleted)")) texto.resize(texto.size() - 10);
  return texto;
}

}  // namespace

// ---- GrupoProcessos ----

GrupoProcessos::~GrupoProcessos() { xEncerrar(); }

bool GrupoProcessos::xlIniciar(const fs::path& programa, const std::vector<std::string>& argumentos,
                               const fs::path& pastaTrabalho, std::string& erro) {
  xEncerrar();
  LinhaComando linha;
  std::error_code ec;
  // Relative to the caller's folder, not to the working folder.
  const fs::path absoluto = programa.empty() ? programa : fs::absolute(programa, ec);
  if (!xlMontar(absoluto, argumentos, linha, erro)) return false;
  OpcoesFilho opcoes;
  opcoes.grupo = 0;
  opcoes.pasta = pastaTrabalho;
  pid_t novo = 0;
  if (const int r = xnIniciarFilho(linha, opcoes, novo); r != 0) {
    erro = xaComErro("posix_spawn falhou", r);
    return false;
  }
  pid = novo;
  trabalho = novo;
  processo = xnAbrirPidfd(novo, 0);
  if (emergencia) {
    trabalhoEmergencia.exchange(trabalho);
    pidEmergencia.exchange(pid);
  }
  return true;
}

void GrupoProcessos::xEncerrar() {
  if (emergencia) {
    trabalhoEmergencia.exchange(0);
    pidEmergencia.exchange(0);
  }
  if (pid > 0) {
    // First the tree (it reaches descendants that moved to a group of their
    // own), then whatever is left in the group, orphans included. The program
    // is still unreaped, so the group id cannot belong to anyone else.
    xEncerrarArvorePid(pid);
    if (trabalho > 0) ::kill(-trabalho, SIGKILL);
    int status = 0;
    xlEsperarFilho(pid, processo, kEsperaGrupoMs, status);
  }
  if (processo >= 0) ::close(processo);
  processo = -1;
  trabalho = 0;
  pid = 0;
}

bool GrupoProcessos::xlAtivo() const {
  if (trabalho <= 0) return false;
  bool ativo = false;
  xPercorrerProcessos([&](pid_t outro) {
    EstadoProcesso e;
    ativo = xlLerEstado(outro, e) && e.grupo == trabalho && !xlZumbi(e);
    return !ativo;
  });
  return ativo;
}

pid_t GrupoProcessos::xoIdentificador() const { return trabalho; }

std::vector<ProcessoRegistrado> GrupoProcessos::xoProcessos() const {
  std::vector<ProcessoRegistrado> lista;
  if (trabalho <= 0) return lista;
  xPercorrerProcessos([&](pid_t outro) {
    EstadoProcesso e;
    if (xlLerEstado(outro, e) && e.grupo == trabalho && !xlZumbi(e)) {
      const ProcessoRegistrado registro{static_cast<std::uint32_t>(outro), e.inicio};
      if (outro == pid) {
        lista.insert(lista.begin(), registro);
      } else {
        lista.push_back(registro);
      }
    }
    return true;
  });
  return lista;
}

void xEncerrarGrupoEmergencia() noexcept {
  const pid_t grupo = trabalhoEmergencia.load();
  if (grupo > 0) ::kill(-grupo, SIGKILL);
  xEncerrarArvorePid(pidEmergencia.load());
}

// ---- registry of started processes ----

bool xlGravarRegistroProcessos(const fs::path& arquivo,
                               const std::vector<ProcessoRegistrado>& processos) {
  std::string conteudo;
  for (const ProcessoRegistrado& p : processos) {
    conteudo += std::to_string(p.pid) + " " + std::to_string(p.criacao) + "\n";
  }
  std::string erro;
  return xlGravarArquivoAtomico(arquivo, conteudo, true, erro);
}

namespace {

// "pid criacao": 1 to 10 digits, one blank, 1 to 20 more characters that are
// digits and blanks (leading blanks skipped, the number ends at the next
// blank). Numbers that do not fit make the line invalid.
bool xlLerLinhaRegistro(const std::string& linha, pid_t& pid, std::uint64_t& criacao) {
  const std::size_t branco = linha.find(' ');
  if (branco == std::string::npos || branco < 1 || branco > 10) return false;
  if (linha.size() - branco - 1 < 1 || linha.size() - branco - 1 > 20) return false;
  if (linha.find_first_not_of("0123456789 ") != std::string::npos) return false;
  std::uint64_t valor = 0;
  for (std::size_t i = 0; i < branco; ++i)
    valor = valor * 10 + static_cast<unsigned>(linha[i] - '0');
  if (valor == 0 || valor > static_cast<std::uint64_t>(INT_MAX)) return false;
  pid = static_cast<pid_t>(valor);
  std::size_t i = linha.find_first_not_of(' ', branco + 1);
  if (i == std::string::npos) return false;
  criacao = 0;
  for (; i < linha.size() && linha[i] != ' '; ++i) {
    const unsigned digito = static_cast<unsigned>(linha[i] - '0');
    if (criacao > (UINT64_MAX - digito) / 10) return false;
    criacao = criacao * 10 + digito;
  }
  return true;
}

// The file was last written before this boot: its pids and start times
// (counted from boot) name processes of an earlier boot.
bool xlAnteriorAoBoot(const fs::path& arquivo) {
  struct stat st {};
  struct timespec agora {
  }, desdeBoot{};
  if (::stat(arquivo.c_str(), &st) != 0 || ::clock_gettime(CLOCK_REALTIME, &agora) != 0 ||
      ::clock_gettime(CLOCK_BOOTTIME, &desdeBoot) != 0) {
    return false;
  }
  const long long boot = static_cast<long long>(agora.tv_sec) - desdeBoot.tv_sec;
  return static_cast<long long>(st.st_mtim.tv_sec) < boot;
}

}  // namespace

int xnEncerrarProcessosRegistrados(const fs::path& arquivo) {
  std::string conteudo;
  if (!xlLerArquivo(arquivo, conteudo, 65536)) return 0;
  int encerrados = 0;
  if (!xlAnteriorAoBoot(arquivo)) {
    std::size_t inicio = 0;
    while (inicio < conteudo.size()) {
      std::size_t fim = conteudo.find('\n', inicio);
      if (fim == std::string::npos) fim = conteudo.size();
      const std::string linha = conteudo.substr(inicio, fim - inicio);
      inicio = fim + 1;
      pid_t pid = 0;
      std::uint64_t criacao = 0;
      if (!xlLerLinhaRegistro(linha, pid, criacao) || pid == ::getpid()) continue;
      const int fd = xnAbrirConferido(pid, criacao);
      if (fd < 0) continue;
      xEncerrarArvore(fd, pid, 0);
      ::close(fd);
      ++encerrados;
    }
  }
  std::error_code ec;
  fs::remove(arquivo, ec);
  return encerrados;
}

int xnEncerrarProcessosDaPasta(const fs::path& pasta) {
  if (pasta.empty()) return 0;
  std::error_code ec;
  fs::path real = fs::weakly_canonical(pasta, ec);
  if (ec) real = pasta;
  std::string prefixo = xaTextoCaminho(real);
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

fs::path xoProcurarNoPath(const std::string&) { return {}; }

// ---- hidden console programs ----

ResultadoProcesso xoExecutarProcesso(const fs::path& programa,
                                     const std::vector<std::string>& argumentos, int segundos,
                                     const std::atomic<bool>* cancelar, GrupoProcessos* grupo) {
  return xoExecutarProcesso(programa, argumentos,
                            std::chrono::milliseconds(static_cast<std::int64_t>(segundos) * 1000),
                            cancelar, grupo);
}

ResultadoProcesso xoExecutarProcesso(const fs::path& programa,
                                     const std::vector<std::string>& argumentos,
                                     std::chrono::milliseconds prazo,
                                     const std::atomic<bool>* cancelar, GrupoProcessos* grupo) {
  ResultadoProcesso r;
  LinhaComando linha;
  if (!xlMontar(programa, argumentos, linha, r.erro)) return r;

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

  const auto prazoFinal = Relogio::now() + prazo;
  char buffer[4096];
  for (;;) {
    if (cancelar != nullptr && cancelar->load()) {
      r.cancelado = true;
      encerrar();
      break;
    }
    const auto agora = Relogio::now();
    if (agora >= prazoFinal) {
      r.tempoEsgotado = true;
      encerrar();
      break;
    }
    const auto resta = std::chrono::ceil<std::chrono::milliseconds>(prazoFinal - agora).count();
    pollfd p{leitura.xnValor(), POLLIN, 0};
    const int prontos =
        ::poll(&p, 1, static_cast<int>(std::min<long long>(resta, kTurnoLeituraMs)));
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
  if (xlEsperarFilho(pid, pidfd.xnValor(), kEsperaFinalMs, status)) {
    r.codigo = xnCodigoSaida(status, r.tempoEsgotado || r.cancelado);
  } else {
    r.codigo = kCodigoAindaAtivo;  // closed its output but runs on; left running
  }
  return r;
}

bool xlProcessoRodando(const std::string& nomeExecutavel) {
  if (nomeExecutavel.empty() || nomeExecutavel.find('/') != std::string::npos) return false;
  const std::string alvo = xaMinusculas(nomeExecutavel);
  bool achou = false;
  xPercorrerProcessos([&](pid_t pid) {
    int codigo = 0;
    const std::string caminho = xaNomeImagem(pid, codigo);
    if (!caminho.empty()) {
      achou = xaMinusculas(caminho.substr(caminho.rfind('/') + 1)) == alvo;
    } else if (codigo == EACCES && alvo.size() <= 15) {
      // Another user's process: its executable link is closed to us, its
      // name (cut at 15 bytes by the kernel) is not.
      achou = xaMinusculas(xaNomeKernel(pid)) == alvo;
    }
    return !achou;
  });
  return achou;
}

// ---- detached and elevated processes ----

bool xlAbrirProcessoSolto(const fs::path& programa, const std::vector<std::string>& argumentos,
                          std::string& erro) {
  std::error_code ec;
  // Relative to the caller's folder, not to the program's.
  const fs::path absoluto = programa.empty() ? programa : fs::absolute(programa, ec);
  LinhaComando linha;
  if (!xlMontar(absoluto, argumentos, linha, erro)) return false;
  OpcoesFilho opcoes;
  opcoes.novaSessao = true;
  opcoes.pasta = absoluto.parent_path();
  pid_t pid = 0;
  if (const int r = xnIniciarFilho(linha, opcoes, pid); r != 0) {
    erro = xaComErro("posix_spawn falhou", r);
    return false;
  }
  return true;
}

namespace {

std::string xaNaoSuportado() { return "não suportado neste sistema (pkexec não encontrado)"; }

bool xlElevadorPresente() { return ::access(kPkexec, X_OK) == 0; }

// Starts `elevador programa argumentos...` in the program's folder.
bool xlIniciarElevado(const fs::path& elevador, const fs::path& programa,
                      const std::vector<std::string>& argumentos, bool novaSessao, pid_t& pid,
                      std::string& erro, const std::string& prefixoErro) {
  std::vector<std::string> todos;
  todos.push_back(xaTextoCaminho(programa));
  todos.insert(todos.end(), argumentos.begin(), argumentos.end());
  LinhaComando linha;
  if (!xlMontar(elevador, todos, linha, erro)) return false;
  OpcoesFilho opcoes;
  opcoes.novaSessao = novaSessao;
  opcoes.grupo = novaSessao ? -1 : 0;
  opcoes.pasta = programa.parent_path();
  if (const int r = xnIniciarFilho(linha, opcoes, pid); r != 0) {
    erro = xaComErro(prefixoErro, r);
    return false;
  }
  return true;
}

// pkexec's failure codes as our error texts; false when the code is the
// program's own.
bool xlFalhaElevador(int codigo, const std::string& prefixo, std::string& erro) {
  if (codigo == kPkexecDispensado) {
    erro = "elevação cancelada pelo usuário";
    return true;
  }
  if (codigo == kPkexecRecusado) {
    erro = xaComErro(prefixo, codigo);
    return true;
  }
  return false;
}

}  // namespace

bool xlRelancarElevado(const fs::path& elevador, const fs::path& programa,
                       const std::vector<std::string>& argumentos, std::string& erro) {
  pid_t pid = 0;
  if (!xlIniciarElevado(elevador, programa, argumentos, true, pid, erro, "falha ao relançar")) {
    return false;
  }
  // pkexec refuses to serve a parent that has ended, so the caller must not
  // end before pkexec has handed over to the program: wait until the process
  // runs something other than the elevator (accepted) or pkexec ends.
  Descritor pidfd(xnAbrirPidfd(pid, 0));
  const std::string nomeElevador = xaTextoCaminho(elevador.filename()).substr(0, 15);
  for (;;) {
    int status = 0;
    if (xlEsperarFilho(pid, pidfd.xnValor(), kTurnoLeituraMs, status)) {
      const int codigo = xnCodigoSaida(status, false);
      return !xlFalhaElevador(codigo, "falha ao relançar", erro);
    }
    const std::string nome = xaNomeKernel(pid);
    if (!nome.empty() && nome != nomeElevador) return true;
  }
}

std::int32_t xnExecutarElevadoEsperando(const fs::path& elevador, const fs::path& programa,
                                        const std::vector<std::string>& argumentos,
                                        std::chrono::milliseconds prazo, std::string& erro) {
  pid_t pid = 0;
  if (!xlIniciarElevado(elevador, programa, argumentos, false, pid, erro, "falha ao executar")) {
    return -1;
  }
  Descritor pidfd(xnAbrirPidfd(pid, 0));
  int status = 0;
  const long long ms = std::clamp<long long>(prazo.count(), 0, INT_MAX);
  if (!xlEsperarFilho(pid, pidfd.xnValor(), static_cast<int>(ms), status)) {
    erro = "não terminou em " + xaTempo(prazo);
    return -1;
  }
  const int codigo = xnCodigoSaida(status, false);
  if (xlFalhaElevador(codigo, "falha ao executar", erro)) return -1;
  return codigo;
}

bool xlRelancarComoAdministrador(const std::vector<std::string>& argumentos, std::string& erro) {
  const fs::path programa = xoExecutavelAtual();
  const std::string texto = xaTextoCaminho(programa);
  std::string motivo;
  bool ok = false;
  if (programa.empty()) {
    motivo = "não foi possível determinar o caminho do executável";
  } else if (!xlElevadorPresente()) {
    motivo = xaNaoSuportado();
  } else {
    ok = xlRelancarElevado(kPkexec, programa, argumentos, motivo);
  }
  if (ok) {
    xLogInfo("executar como administrador: iniciado pelo pkexec — " + texto);
    return true;
  }
  xLogAviso("executar como administrador: " + texto + " — " + motivo);
  erro = motivo;
  return false;
}

std::int32_t xnExecutarComoAdministradorEsperando(const std::vector<std::string>& argumentos,
                                                  int segundos, std::string& erro) {
  const fs::path programa = xoExecutavelAtual();
  if (programa.empty()) {
    erro = "não foi possível determinar o caminho do executável";
    return -1;
  }
  if (!xlElevadorPresente()) {
    erro = xaNaoSuportado();
    return -1;
  }
  return xnExecutarElevadoEsperando(kPkexec, programa, argumentos,
                                    std::chrono::seconds(std::max(segundos, 0)), erro);
}

void xEsperarProcessoTerminar(std::int64_t pid, int segundos) {
  xEsperarProcessoTerminar(pid,
                           std::chrono::milliseconds(static_cast<std::int64_t>(segundos) * 1000));
}

void xEsperarProcessoTerminar(std::int64_t pid, std::chrono::milliseconds prazo) {
  if (pid <= 0 || pid > INT_MAX) return;
  Descritor pidfd(xnAbrirPidfd(static_cast<pid_t>(pid), 0));
  if (pidfd.xnValor() < 0) return;
  const auto fim = Relogio::now() + prazo;
  for (;;) {
    const auto resta = std::chrono::ceil<std::chrono::milliseconds>(fim - Relogio::now()).count();
    if (resta <= 0) return;
    pollfd p{pidfd.xnValor(), POLLIN, 0};
    const int r = ::poll(&p, 1, static_cast<int>(std::min<long long>(resta, INT_MAX)));
    if (r != 0 && !(r < 0 && errno == EINTR)) return;
  }
}

}  // namespace vantor
