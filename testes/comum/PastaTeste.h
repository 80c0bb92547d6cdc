#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace vantor::testes {

// A fresh owner-only folder under $SUPORTE_AMBIENTE_TESTES (else /tmp),
// removed with everything in it when the object goes (links inside are not
// followed; read-only folders inside are opened up first).
class PastaTemporaria {
 public:
  explicit PastaTemporaria(const std::string& prefixo = "teste") {
    const char* base = std::getenv("SUPORTE_AMBIENTE_TESTES");
    std::string modelo =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/" + prefixo + "-XXXXXX";
    if (::mkdtemp(modelo.data()) != nullptr) caminho_ = modelo;
  }
  ~PastaTemporaria() {
    if (caminho_.empty()) return;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(caminho_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      if (it->is_directory(ec) && !it->is_symlink(ec)) ::chmod(it->path().c_str(), 0700);
    }
    std::filesystem::remove_all(caminho_, ec);
  }
  PastaTemporaria(const PastaTemporaria&) = delete;
  PastaTemporaria& operator=(const PastaTemporaria&) = delete;

  // Empty when the folder could not be made.
  const std::filesystem::path& xoCaminho() const { return caminho_; }
  std::filesystem::path operator/(const std::string& nome) const { return caminho_ / nome; }

 private:
  std::filesystem::path caminho_;
};

// A file's whole content (empty when it cannot be read).
inline std::string xaLer(const std::filesystem::path& caminho) {
  std::ifstream entrada(caminho, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(entrada), {});
}

// A test fixture with a fresh folder per test in `pasta`, and small file helpers.
class PastaTeste : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(temporaria_.xoCaminho().empty());
    pasta = temporaria_.xoCaminho();
  }

  static void xGravar(const std::filesystem::path& caminho, const std::string& conteudo) {
    std::ofstream saida(caminho, std::ios::binary | std::ios::trunc);
    saida << conteudo;
  }
  static std::string xaLer(const std::filesystem::path& caminho) { return testes::xaLer(caminho); }
  static mode_t xnModo(const std::filesystem::path& caminho) {
    struct stat st {};
    if (::lstat(caminho.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
  }

  std::filesystem::path pasta;

 private:
  PastaTemporaria temporaria_;
};

}  // namespace vantor::testes
