/*
 * Copies a file into an anonymous memory file, seals that copy and only then measures and hashes
 * it, so the bytes that pass the check are the bytes that are kept. xlPreparar has to succeed
 * first: it sets the descriptor, the digest and the path together, and a failed call leaves all
 * three unset. xlConfereCom then hashes another file and compares digests, not bytes.
 */
#include "base/CopiaLacrada.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

#include "base/Arquivos.h"
#include "base/Cripto.h"

namespace vantor {

namespace {

std::string xaErroSistema(int codigo) { return std::generic_category().message(codigo); }

// write may take fewer bytes than asked, so the loop moves on by what was taken; an interrupted
// call is repeated.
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

// `origem` into a new sealed memory file; -1 with the reason.
int xnLacrarEmMemoria(const std::filesystem::path& origem, std::int64_t tamanho,
                      std::string& erro) {
  // Without MFD_ALLOW_SEALING the F_ADD_SEALS call below would be refused.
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
    // With 100000 bytes expected, a longer source is left after two full blocks (131072 bytes).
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
  if (memoria >= 0) ::close(memoria);
}

bool CopiaLacrada::xlPreparar(const std::filesystem::path& origem, std::int64_t tamanho,
                              const std::string& sha256, std::string& erro) {
  // The old copy goes first, so a failed second call cannot leave the previous package in place.
  if (memoria >= 0) ::close(memoria);
  memoria = -1;
  caminho.clear();
  sha.clear();
  const int fd = xnLacrarEmMemoria(origem, tamanho, erro);
  if (fd < 0) return false;
  struct stat estado {};
  // Writing left the offset at the end and xaSha256Descritor reads from the current offset, so
  // without the lseek it would hash no bytes.
  if (::fstat(fd, &estado) != 0 || estado.st_size != tamanho || ::lseek(fd, 0, SEEK_SET) != 0 ||
      xaSha256Descritor(fd) != sha256) {
    erro = "o arquivo baixado mudou depois de conferido (tamanho ou SHA-256 diferente)";
    ::close(fd);
    return false;
  }
  memoria = fd;
  sha = sha256;
  // The process number is spelled out because /proc/self would mean the child when a child opens
  // it; process 4321 with descriptor 7 gives /proc/4321/fd/7.
  caminho = std::filesystem::path("/proc") / std::to_string(::getpid()) / "fd" /
            std::to_string(memoria);
  return true;
}

bool CopiaLacrada::xlConfereCom(const std::filesystem::path& outro, std::string& erro) const {
  if (memoria < 0) {
    erro = "não há pacote conferido";
    return false;
  }
  if (xaSha256Arquivo(outro) != sha) {
    erro = "o arquivo " + xaTextoCaminho(outro) +
           " mudou depois de conferido (SHA-256 diferente)";
    return false;
  }
  return true;
}

}  // namespace vantor
