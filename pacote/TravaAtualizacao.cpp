/*
 * Opens or creates the lock file, checks through the open descriptor that it is a regular file of
 * the effective user, and takes the lock without waiting.
 */
#include "pacote/TravaAtualizacao.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/Arquivos.h"

namespace vantor {

int xnTravarAtualizacao(const std::filesystem::path& arquivo, bool& ocupado, std::string& erro) {
  ocupado = false;
  Descritor fd(::open(arquivo.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600));
  if (fd.xnValor() < 0) {
    erro = "não deu para abrir " + arquivo.string() + ": " + std::strerror(errno);
    return -1;
  }
  struct stat dados {};
  if (::fstat(fd.xnValor(), &dados) != 0 || !S_ISREG(dados.st_mode) ||
      dados.st_uid != ::geteuid()) {
    erro = arquivo.string() + " não é um arquivo comum do administrador";
    return -1;
  }
  // A signal only repeats the attempt; EWOULDBLOCK means another holder and leaves erro untouched.
  while (::flock(fd.xnValor(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) {
      ocupado = true;
    } else {
      erro = "não deu para travar " + arquivo.string() + ": " + std::strerror(errno);
    }
    return -1;
  }
  // Ownership passes to the caller, because closing the descriptor would let go of the lock.
  return fd.xnSoltar();
}

}  // namespace vantor
