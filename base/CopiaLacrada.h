#pragma once

// A downloaded file handed by path to a service that runs as root and opens
// it later (the package service), with the bytes it opens being the bytes
// checked here. The file is read once into a sealed memory file (no writes,
// no size change, ever), its size and SHA-256 are checked there, and a
// keeper process (a child of this one) puts the same bytes under their name
// in a read-only tmpfs of a mount namespace of its own. The service gets
// "/proc/<keeper>/root/tmp/<name>": the keeper is not dumpable, so no other
// process of this user may open its /proc entries (its root, its namespaces),
// and only a process with CAP_SYS_PTRACE (root) reaches the copy. Replacing
// or changing the downloaded file after the check changes nothing there;
// killing the keeper only removes the path.
//
// Needs unprivileged user namespaces (Debian's default); without them
// xlPreparar fails with the reason and nothing is handed over.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace vantor {

class CopiaLacrada {
 public:
  CopiaLacrada() = default;
  ~CopiaLacrada();
  CopiaLacrada(const CopiaLacrada&) = delete;
  CopiaLacrada& operator=(const CopiaLacrada&) = delete;

  // Reads `origem` (not through a link) into the sealed memory, checks it
  // against `tamanho` and `sha256` (lower-case hex) and starts the keeper
  // with the copy named `nome` (one path component). False with the reason
  // otherwise; the keeper is then gone.
  bool xlPreparar(const std::filesystem::path& origem, std::int64_t tamanho,
                  const std::string& sha256, const std::string& nome, std::string& erro);

  // The path the service opens; empty before xlPreparar succeeds.
  const std::filesystem::path& xoCaminho() const { return caminho; }
  // The keeper's process id (-1 when none).
  pid_t xnGuardiao() const { return guardiao; }

  // Ends the keeper: the path no longer opens.
  void xEncerrar();

 private:
  int memoria = -1;
  int aviso = -1;  // this end of the socket the keeper waits on
  pid_t guardiao = -1;
  std::filesystem::path caminho;
};

}  // namespace vantor
