#pragma once

// The checked bytes of a downloaded file, kept where nothing can change them:
// the file is read once (not through a link) into a memory file sealed
// against every write and size change, and its size and SHA-256 are checked
// there. What is later compared with the checked package (the file at its
// path just before it is handed over, the package a service installed)
// compares with these bytes, readable by this process and its children at
// xoCaminho().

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

  // Reads `origem` into the sealed memory and checks it against `tamanho`
  // and `sha256` (lower-case hex). False with the reason otherwise.
  bool xlPreparar(const std::filesystem::path& origem, std::int64_t tamanho,
                  const std::string& sha256, std::string& erro);

  // Whether the file at `caminho` holds the sealed bytes now; false with
  // the reason otherwise.
  bool xlConfereCom(const std::filesystem::path& caminho, std::string& erro) const;

  // "/proc/<this process>/fd/<n>": the sealed bytes, for this process's
  // children (dpkg-deb); empty before xlPreparar succeeds.
  const std::filesystem::path& xoCaminho() const { return caminho; }

 private:
  int memoria = -1;
  std::string sha;
  std::filesystem::path caminho;
};

}  // namespace vantor
