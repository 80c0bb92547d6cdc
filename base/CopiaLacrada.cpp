#include "base/CopiaLacrada.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

#include "base/Arquivos.h"
#include "base/Cripto.h"

namespace vantor {

namespace {

// The folder of the copy inside the keeper's namespace (a tmpfs mounted
// there over whatever the system has).
constexpr const char* kPasta = "/tmp";

std::string xaErroSistema(int codigo) { return std::generic_category().message(codigo); }

// What the keeper tells once, then it waits for the end of the socket.
struct Relato {
  char etapa = 0;  // 'k' ready; else the step that failed
  int erro = 0;    // its errno
};

// The step of the keeper that failed, for the message.
std::string xaEtapa(char etapa) {
  switch (etapa) {
    case 'u':
      return "sem namespace de usuário próprio (o sistema não permite)";
    case 'm':
      return "não deu para mapear o usuário no namespace";
    case 't':
      return "não deu para montar a pasta temporária privada";
    case 'c':
      return "não deu para gravar a cópia";
    case 'r':
      return "não deu para tornar a cópia só de leitura";
    case 'v':
      return "a cópia não confere com o arquivo conferido";
    default:
      return "o processo que guarda a cópia parou";
  }
}

// Only system calls from here on (the keeper is a fork of a process with
// threads).
bool xlEscreverTudo(int fd, const char* dados, std::size_t tamanho) {
  while (tamanho > 0) {
    const ssize_t n = ::write(fd, dados, tamanho);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    dados += n;
    tamanho -= static_cast<std::size_t>(n);
  }
  return true;
}

bool xlEscreverEm(const char* caminho, const char* texto) {
  const int fd = ::open(caminho, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = xlEscreverTudo(fd, texto, std::strlen(texto));
  ::close(fd);
  return ok;
}

ssize_t xnLerEm(int fd, char* destino, std::size_t tamanho, off_t posicao) {
  for (;;) {
    const ssize_t n = ::pread(fd, destino, tamanho, posicao);
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

[[noreturn]] void xTerminarGuardiao(int aviso, char etapa) {
  Relato relato;
  relato.etapa = etapa;
  relato.erro = errno;
  xlEscreverTudo(aviso, reinterpret_cast<const char*>(&relato), sizeof relato);
  if (etapa == 'k') {
    char c = 0;
    // Until this process's end of the socket closes (its end or exit).
    while (::read(aviso, &c, 1) < 0 && errno == EINTR) {
    }
  }
  ::_exit(etapa == 'k' ? 0 : 1);
}

// The keeper: its own user and mount namespaces, a private tmpfs, the copy,
// read-only, checked against the sealed memory.
[[noreturn]] void xGuardiao(int aviso, int memoria, std::int64_t tamanho, const char* arquivo,
                            const char* mapaUsuario, const char* mapaGrupo) {
  // First of all: no other process of this user opens our /proc entries.
  ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) xTerminarGuardiao(aviso, 'u');
  if (!xlEscreverEm("/proc/self/setgroups", "deny") ||
      !xlEscreverEm("/proc/self/uid_map", mapaUsuario) ||
      !xlEscreverEm("/proc/self/gid_map", mapaGrupo)) {
    xTerminarGuardiao(aviso, 'm');
  }
  // The user namespace gave capabilities back: not dumpable again.
  ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  constexpr unsigned long kOpcoes = MS_NOSUID | MS_NODEV | MS_NOEXEC;
  if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      ::mount("tmpfs", kPasta, "tmpfs", kOpcoes, "mode=0755") != 0) {
    xTerminarGuardiao(aviso, 't');
  }
  const int copia = ::open(arquivo, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0444);
  if (copia < 0) xTerminarGuardiao(aviso, 'c');
  static char bloco[1 << 16];
  static char outro[1 << 16];
  off_t feito = 0;
  while (feito < tamanho) {
    const ssize_t n = xnLerEm(memoria, bloco, sizeof bloco, feito);
    if (n <= 0 || !xlEscreverTudo(copia, bloco, static_cast<std::size_t>(n))) {
      xTerminarGuardiao(aviso, 'c');
    }
    feito += n;
  }
  if (::close(copia) != 0) xTerminarGuardiao(aviso, 'c');
  if (::mount(nullptr, kPasta, nullptr, MS_REMOUNT | MS_RDONLY | kOpcoes, nullptr) != 0) {
    xTerminarGuardiao(aviso, 'r');
  }
  // What the path now gives is what the memory holds, byte for byte.
  const int lida = ::open(arquivo, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (lida < 0) xTerminarGuardiao(aviso, 'v');
  struct stat estado {};
  if (::fstat(lida, &estado) != 0 || estado.st_size != tamanho) xTerminarGuardiao(aviso, 'v');
  for (feito = 0; feito < tamanho;) {
    const ssize_t n = xnLerEm(memoria, bloco, sizeof bloco, feito);
    if (n <= 0 || xnLerEm(lida, outro, static_cast<std::size_t>(n), feito) != n ||
        std::memcmp(bloco, outro, static_cast<std::size_t>(n)) != 0) {
      xTerminarGuardiao(aviso, 'v');
    }
    feito += n;
  }
  ::close(lida);
  xTerminarGuardiao(aviso, 'k');
}

void xFechar(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// `origem` into a new sealed memory file; -1 with the reason.
int xnLacrarEmMemoria(const std::filesystem::path& origem, std::int64_t tamanho,
                      std::string& erro) {
  const int memoria = ::memfd_create("suporte-pacote", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (memoria < 0) {
    erro = "não deu para criar a cópia em memória: " + xaErroSistema(errno);
    return -1;
  }
  const int arquivo = ::open(origem.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (arquivo < 0) {
    erro = "não deu para abrir " + xaTextoCaminho(origem) + ": " + xaErroSistema(errno);
    ::close(memoria);
    return -1;
  }
  std::vector<char> bloco(1 << 16);
  std::int64_t total = 0;
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(arquivo, bloco.data(), bloco.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      erro = "não deu para ler " + xaTextoCaminho(origem) + ": " + xaErroSistema(errno);
      ok = false;
      break;
    }
    if (n == 0) break;
    total += n;
    if (!xlEscreverTudo(memoria, bloco.data(), static_cast<std::size_t>(n))) {
      erro = "não deu para copiar o pacote para a memória: " + xaErroSistema(errno);
      ok = false;
      break;
    }
    // A file longer than expected is refused by its size below.
    if (total > tamanho) break;
  }
  ::close(arquivo);
  if (ok && ::fcntl(memoria, F_ADD_SEALS,
                    F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0) {
    erro = "não deu para lacrar a cópia em memória: " + xaErroSistema(errno);
    ok = false;
  }
  if (!ok) {
    ::close(memoria);
    return -1;
  }
  return memoria;
}

}  // namespace

CopiaLacrada::~CopiaLacrada() {
  xEncerrar();
}

void CopiaLacrada::xEncerrar() {
  xFechar(aviso);  // the keeper's read ends and it exits
  if (guardiao > 0) {
    while (::waitpid(guardiao, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  guardiao = -1;
  xFechar(memoria);
  caminho.clear();
}

bool CopiaLacrada::xlPreparar(const std::filesystem::path& origem, std::int64_t tamanho,
                              const std::string& sha256, const std::string& nome,
                              std::string& erro) {
  xEncerrar();
  if (nome.empty() || nome == "." || nome == ".." || nome.find('/') != std::string::npos ||
      tamanho < 0) {
    erro = "nome de pacote inválido: " + nome;
    return false;
  }
  memoria = xnLacrarEmMemoria(origem, tamanho, erro);
  if (memoria < 0) return false;
  struct stat estado {};
  if (::fstat(memoria, &estado) != 0 || estado.st_size != tamanho ||
      ::lseek(memoria, 0, SEEK_SET) != 0 || xaSha256Descritor(memoria) != sha256) {
    erro = "o arquivo baixado mudou depois de conferido (tamanho ou SHA-256 diferente)";
    xEncerrar();
    return false;
  }

  // Everything the keeper needs, made before the fork.
  const std::string arquivo = std::string(kPasta) + "/" + nome;
  const std::string mapaUsuario = std::to_string(::getuid()) + " " + std::to_string(::getuid()) + " 1";
  const std::string mapaGrupo = std::to_string(::getgid()) + " " + std::to_string(::getgid()) + " 1";
  int par[2] = {-1, -1};
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, par) != 0) {
    erro = "não deu para criar o canal com o processo da cópia: " + xaErroSistema(errno);
    xEncerrar();
    return false;
  }
  const pid_t pid = ::fork();
  if (pid < 0) {
    erro = "não deu para criar o processo da cópia: " + xaErroSistema(errno);
    ::close(par[0]);
    ::close(par[1]);
    xEncerrar();
    return false;
  }
  if (pid == 0) {
    ::close(par[0]);
    // Nothing of this process's but the two it needs.
    const int baixo = std::min(par[1], memoria);
    const int alto = std::max(par[1], memoria);
    if (baixo > 3) ::close_range(3, static_cast<unsigned>(baixo - 1), 0);
    if (alto > baixo + 1) ::close_range(static_cast<unsigned>(baixo + 1), static_cast<unsigned>(alto - 1), 0);
    ::close_range(static_cast<unsigned>(alto + 1), ~0u, 0);
    xGuardiao(par[1], memoria, tamanho, arquivo.c_str(), mapaUsuario.c_str(), mapaGrupo.c_str());
  }
  ::close(par[1]);
  aviso = par[0];
  guardiao = pid;
  Relato relato;
  std::size_t lido = 0;
  while (lido < sizeof relato) {
    const ssize_t n = ::read(aviso, reinterpret_cast<char*>(&relato) + lido, sizeof relato - lido);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    lido += static_cast<std::size_t>(n);
  }
  if (lido != sizeof relato || relato.etapa != 'k') {
    erro = "não deu para proteger o pacote para a instalação: " + xaEtapa(lido == sizeof relato ? relato.etapa : 0);
    if (lido == sizeof relato && relato.erro != 0) erro += " (" + xaErroSistema(relato.erro) + ")";
    xEncerrar();
    return false;
  }
  caminho = std::filesystem::path("/proc") / std::to_string(pid) / "root" / (kPasta + 1) / nome;
  return true;
}

}  // namespace vantor
