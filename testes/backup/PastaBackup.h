#pragma once

// Shared pieces of the backup tests: a fresh folder per test, whole-file
// helpers, libcurl's global state for the process.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace vantor::testes {

class PastaBackup : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* ambiente = std::getenv("SUPORTE_AMBIENTE_TESTES");
    std::string modelo =
        (ambiente != nullptr && *ambiente != '\0' ? std::filesystem::path(ambiente)
                                                  : std::filesystem::temp_directory_path()) /
        "backup-XXXXXX";
    ASSERT_NE(::mkdtemp(modelo.data()), nullptr);
    raiz = modelo;
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(raiz, ec);
  }

  static void xGravar(const std::filesystem::path& caminho, const std::string& conteudo) {
    std::filesystem::create_directories(caminho.parent_path());
    std::ofstream(caminho, std::ios::binary | std::ios::trunc) << conteudo;
  }
  static std::string xaLer(const std::filesystem::path& caminho) {
    std::ifstream entrada(caminho, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(entrada), {});
  }

  std::filesystem::path raiz;
};

// Bytes that do not repeat with a short period, so a chunk sent at the wrong
// offset shows up in the hash.
inline std::string xaBytesVariados(std::size_t tamanho, std::uint32_t semente = 1) {
  std::string bytes(tamanho, '\0');
  std::uint32_t x = semente * 2654435761u + 1;
  for (std::size_t i = 0; i < tamanho; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    bytes[i] = static_cast<char>(x);
  }
  return bytes;
}

}  // namespace vantor::testes
