#pragma once

// The log as the tests read it. A test process logs to one file, as the
// program does (base/Log.h): the first MarcaLog chooses it, in a folder of
// its own that goes when the process ends. A test takes a mark where its own
// lines begin and reads what the process logged since, instead of switching
// files; a test that switches the process's file (TrocaLogTeste) puts this
// one back when it ends.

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

// The tests' log file; made the process's file here whenever the process has
// none (at the first call, or after a test stopped the log).
inline std::filesystem::path xoArquivoLogTestes() {
  static PastaTemporaria pasta("log-testes");
  if (pasta.xoCaminho().empty()) return {};
  const std::filesystem::path arquivo = pasta / "log.txt";
  if (xoCaminhoLog().empty()) xIniciarLog(arquivo);
  return arquivo;
}

// For its lifetime the process logs to another file, then to the tests' file
// again.
class TrocaLogTeste {
 public:
  explicit TrocaLogTeste(const std::filesystem::path& arquivo) {
    xoArquivoLogTestes();
    xIniciarLog(arquivo);
  }
  ~TrocaLogTeste() { xIniciarLog(xoArquivoLogTestes()); }
  TrocaLogTeste(const TrocaLogTeste&) = delete;
  TrocaLogTeste& operator=(const TrocaLogTeste&) = delete;
};

// The end of the process's log when the mark was taken. The lines since are
// read across one rotation of the file (log.anterior.txt); a test that logs
// more than 1 MiB after its mark may lose the oldest of them.
class MarcaLog {
 public:
  // The mark is in the file the process logs to now.
  MarcaLog() {
    xoArquivoLogTestes();
    arquivo = xoCaminhoLog();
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
