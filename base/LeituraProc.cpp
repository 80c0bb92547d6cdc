/*
 * Looks up processes through raw system calls on /proc. xMontarCaminhoProc builds the path of each
 * per-process entry; xnLerProc then reads text entries such as comm and stat, while exe is
 * resolved as a link. xPercorrerProcessos feeds pids to a callback, and xlProcessoRodando joins
 * that walk to the name lookups. Nothing is cached between calls, so a process can end after it
 * was listed, and its lookup then reports failure.
 */
#include "base/LeituraProc.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "base/Texto.h"

namespace vantor {

void xMontarCaminhoProc(char (&caminho)[64], pid_t pid, const char* nome) {
  char digitos[16];
  int n = 0;
  unsigned valor = static_cast<unsigned>(pid);
  do {
    // Digits come out lowest first: pid 407 is stored as '7', '0', '4' and copied back from the
    // end. The do-while gives 0 its one digit.
    digitos[n++] = static_cast<char>('0' + valor % 10);
    valor /= 10;
  } while (valor != 0 && n < 15);
  int i = 0;
  for (const char* p = "/proc/"; *p != '\0'; ++p) caminho[i++] = *p;
  while (n > 0) caminho[i++] = digitos[--n];
  caminho[i++] = '/';
  // Index 63 is kept for the terminator, so a longer name is cut rather than written past the
  // array.
  for (const char* p = nome; *p != '\0' && i < 63; ++p) caminho[i++] = *p;
  caminho[i] = '\0';
}

ssize_t xnLerProc(pid_t pid, const char* nome, char* buffer, std::size_t tamanho) {
  char caminho[64];
  xMontarCaminhoProc(caminho, pid, nome);
  const int fd = ::open(caminho, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  std::size_t total = 0;
  // One read may return less than the whole file, so reading goes on until end of file or a full
  // buffer. An error after some bytes returns the part already read.
  while (total < tamanho) {
    const ssize_t n = ::read(fd, buffer + total, tamanho - total);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    total += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return static_cast<ssize_t>(total);
}

std::string xaNomeKernel(pid_t pid) {
  char nome[32];
  const ssize_t n = xnLerProc(pid, "comm", nome, sizeof nome);
  if (n <= 0) return {};
  std::string texto(nome, static_cast<std::size_t>(n));
  if (texto.back() == '\n') texto.pop_back();
  return texto;
}

// Fields 3 (state), 4 (parent), 5 (process group) and 22 (start time) of
// /proc/PID/stat. The name (field 2) may hold blanks and parentheses, so the
// fields are counted from the last ')'.
bool xlLerEstado(pid_t pid, EstadoProcesso& e) {
  char texto[2048];
  // One byte is held back for the terminator that strrchr and the field loop rely on.
  const ssize_t n = xnLerProc(pid, "stat", texto, sizeof texto - 1);
  if (n <= 0) return false;
  texto[n] = '\0';
  const char* p = std::strrchr(texto, ')');
  if (p == nullptr) return false;
  ++p;
  for (int campo = 3; campo <= 22; ++campo) {
    while (*p == ' ') ++p;
    // A record that ends early fails here, with the fields parsed so far already stored in e.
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

void xPercorrerProcessos(bool (*continuar)(pid_t, void*), void* contexto) {
  const int fd = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  alignas(8) char buffer[8192];
  for (;;) {
    const ssize_t n = ::getdents64(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    for (ssize_t deslocamento = 0; deslocamento < n;) {
      const auto* entrada = reinterpret_cast<const struct dirent64*>(buffer + deslocamento);
      // Advance before the checks below: their continue would otherwise revisit the same record
      // forever.
      deslocamento += entrada->d_reclen;
      long valor = 0;
      const char* nome = entrada->d_name;
      if (*nome == '\0') continue;
      // The bound stops the sum soon after it passes INT_MAX, before a long run of digits could
      // overflow it. Names such as "self" stop at a non-digit and are skipped.
      for (; *nome >= '0' && *nome <= '9' && valor <= INT_MAX; ++nome)
        valor = valor * 10 + (*nome - '0');
      if (*nome != '\0' || valor <= 0 || valor > INT_MAX) continue;
      if (!continuar(static_cast<pid_t>(valor), contexto)) {
        ::close(fd);
        return;
      }
    }
  }
  ::close(fd);
}

std::string xaNomeImagem(pid_t pid, int& codigo) {
  char caminho[64];
  xMontarCaminhoProc(caminho, pid, "exe");
  char alvo[PATH_MAX];
  // readlink adds no terminator, so the text is built from the returned length.
  const ssize_t n = ::readlink(caminho, alvo, sizeof alvo);
  if (n <= 0) {
    codigo = n < 0 ? errno : ENOENT;
    return {};
  }
  std::string texto(alvo, static_cast<std::size_t>(n));
  if (xlTerminaCom(texto, " (deleted)")) texto.resize(texto.size() - 10);
  return texto;
}

bool xlProcessoRodando(const std::string& nomeExecutavel) {
  if (nomeExecutavel.empty() || nomeExecutavel.find('/') != std::string::npos) return false;
  const std::string alvo = xaMinusculas(nomeExecutavel);
  bool achou = false;
  xPercorrerProcessos([&](pid_t pid) {
    int codigo = 0;
    const std::string caminho = xaNomeImagem(pid, codigo);
    if (!caminho.empty()) {
      // "/usr/bin/Foo" is compared as "foo"; without a slash, npos + 1 wraps to 0 and the whole
      // text is kept.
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

}  // namespace vantor
