#pragma once

// The log as the tests read it. A test process has one log file, as the
// program has (base/Log.h): the first MarcaLog chooses it, in a folder of its
// own that goes when the process ends. A test takes a mark where its own
// lines begin and reads what the process logged since, instead of switching
// files.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/Log.h"
#include "testes/comum/PastaTeste.h"

namespace vantor::testes {

// The process's log file; chosen here on the first call unless the process
// already has one.
inline std::filesystem::path xoArquivoLogTestes() {
  static PastaTemporaria pasta("log-testes");
  static const std::filesystem::path arquivo = [] {
    std::string erro;
    if (xoCaminhoLog().empty() && !pasta.xoCaminho().empty() &&
        !xlIniciarLog(pasta / "log.txt", erro)) {
      ADD_FAILURE() << erro;
    }
    return xoCaminhoLog();
  }();
  return arquivo;
}

// The end of the process's log when the mark was taken. The lines since are
// read across one rotation of the file (log.anterior.txt); a test that logs
// more than 1 MiB after its mark may lose the oldest of them.
class MarcaLog {
 public:
  MarcaLog() : arquivo(xoArquivoLogTestes()) {
    EXPECT_FALSE(arquivo.empty()) << "o processo de teste não tem arquivo de log";
    xMarcar();
  }

  // The mark moves to the end of the log now.
  void xMarcar() {
    struct stat info {};
    existia = !arquivo.empty() && ::stat(arquivo.c_str(), &info) == 0;
    dispositivo = existia ? info.st_dev : 0;
    inode = existia ? info.st_ino : 0;
    inicio = existia ? info.st_size : 0;
  }

  // What the process logged since the mark.
  std::string xaTexto() const {
    if (arquivo.empty()) return {};
    if (xlMesmoArquivo(arquivo)) return xaLerDesde(arquivo, inicio);
    // Rotated since the mark: the rest of the marked file, then the new one.
    std::string texto;
    const std::filesystem::path anterior = arquivo.parent_path() / "log.anterior.txt";
    if (xlMesmoArquivo(anterior)) texto = xaLerDesde(anterior, inicio);
    return texto + xaLerDesde(arquivo, 0);
  }

  // The same, one line each (without the LF).
  std::vector<std::string> xoLinhas() const {
    std::vector<std::string> linhas;
    std::istringstream entrada(xaTexto());
    for (std::string linha; std::getline(entrada, linha);) linhas.push_back(linha);
    return linhas;
  }

  // How many times `trecho` appears since the mark.
  std::size_t xnVezes(const std::string& trecho) const {
    const std::string texto = xaTexto();
    std::size_t vezes = 0;
    for (auto i = texto.find(trecho); i != std::string::npos; i = texto.find(trecho, i + 1)) {
      ++vezes;
    }
    return vezes;
  }

  const std::filesystem::path& xoArquivo() const { return arquivo; }

 private:
  bool xlMesmoArquivo(const std::filesystem::path& caminho) const {
    struct stat info {};
    return existia && ::stat(caminho.c_str(), &info) == 0 && info.st_dev == dispositivo &&
           info.st_ino == inode;
  }
  static std::string xaLerDesde(const std::filesystem::path& caminho, off_t posicao) {
    std::ifstream entrada(caminho, std::ios::binary);
    if (!entrada) return {};
    entrada.seekg(posicao);
    if (!entrada) return {};
    return std::string(std::istreambuf_iterator<char>(entrada), {});
  }

  std::filesystem::path arquivo;
  bool existia = false;
  dev_t dispositivo = 0;
  ino_t inode = 0;
  off_t inicio = 0;
};

}  // namespace vantor::testes
