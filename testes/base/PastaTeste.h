/*
 * Gives each test a temporary folder of its own, with helpers to write and read whole files and to
 * look at their permission bits. SetUp must succeed before pasta is used, and TearDown deletes the
 * folder with whatever the test left in it.
 */
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace vantor::teste {

// A fresh folder per test, removed afterwards (links inside are not followed).
class PastaTeste : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* base = std::getenv("SUPORTE_AMBIENTE_TESTES");
    std::string modelo = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                         "/base-XXXXXX";
    ASSERT_NE(::mkdtemp(modelo.data()), nullptr);
    pasta = modelo;
  }
  void TearDown() override {
    std::error_code ec;
    // Give back owner access everywhere so the clean-up works without root.
    for (auto it = std::filesystem::recursive_directory_iterator(pasta, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      // chmod follows links, so links are skipped: otherwise the mode of a folder outside pasta
      // could change.
      if (it->is_directory(ec) && !it->is_symlink(ec)) ::chmod(it->path().c_str(), 0700);
    }
    std::filesystem::remove_all(pasta, ec);
  }

  static void xGravar(const std::filesystem::path& caminho, const std::string& conteudo) {
    std::ofstream saida(caminho, std::ios::binary | std::ios::trunc);
    saida << conteudo;
  }
  static std::string xaLer(const std::filesystem::path& caminho) {
    std::ifstream entrada(caminho, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(entrada), {});
  }
  static mode_t xnModo(const std::filesystem::path& caminho) {
    struct stat st {};
    // lstat describes a link itself, not its target. A path that cannot be examined gives 0, and
    // the mask drops the file type, leaving for example 0600.
    if (::lstat(caminho.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
  }

  std::filesystem::path pasta;
};

}  // namespace vantor::teste
