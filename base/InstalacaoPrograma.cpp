#include "base/InstalacaoPrograma.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <system_error>
#include <vector>

#include "base/Arquivos.h"
#include "base/Fabrica.h"
#include "base/Sistema.h"
#include "base/Texto.h"

namespace vantor {

namespace {

namespace fs = std::filesystem;

constexpr const char* kMarcaApagado = " (deleted)";
// A package's list is its paths, one a line: the largest of a desktop's are a
// few megabytes.
constexpr unsigned long long kMaiorLista = 256ull << 20;
// The program's own package: its list is read first.
constexpr const char* kPacotePrograma = "suporte-vantor";

// The same file, link or not: the folders' links resolved.
bool xlMesmoCaminho(const fs::path& a, const fs::path& b) {
  std::error_code erroA, erroB;
  const fs::path realA = fs::weakly_canonical(a, erroA);
  const fs::path realB = fs::weakly_canonical(b, erroB);
  return !erroA && !erroB && realA == realB;
}

// Whether the text of one list names the path: a line equal to it, or a
// line with the same last component that leads to it.
bool xlListaNomeia(const std::string& lista, const fs::path& executavel) {
  const std::string caminho = executavel.native();
  const std::string componente = "/" + executavel.filename().native();
  for (std::size_t pos = lista.find(componente); pos != std::string::npos;
       pos = lista.find(componente, pos + 1)) {
    const std::size_t fim = pos + componente.size();
    if (fim != lista.size() && lista[fim] != '\n') continue;
    const std::size_t quebra = lista.rfind('\n', pos);
    const std::size_t inicio = quebra == std::string::npos ? 0 : quebra + 1;
    const std::string linha = lista.substr(inicio, fim - inicio);
    if (linha == caminho || (!linha.empty() && linha[0] == '/' && xlMesmoCaminho(linha, executavel))) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool xlArquivoDePacote(const fs::path& executavel, const fs::path& pastaInfo) {
  if (executavel.empty() || !executavel.is_absolute() || executavel.filename().empty()) {
    return false;
  }
  std::error_code erro;
  fs::directory_iterator pasta(pastaInfo, erro);
  if (erro) return false;
  std::vector<fs::path> listas;
  for (const fs::directory_entry& entrada : pasta) {
    if (entrada.path().extension() == ".list" && entrada.is_regular_file(erro)) {
      listas.push_back(entrada.path());
    }
  }
  // The program's own package first: a packaged install is told at once.
  std::stable_partition(listas.begin(), listas.end(), [](const fs::path& lista) {
    const std::string nome = lista.stem().native();
    return nome == kPacotePrograma || xlComecaCom(nome, std::string(kPacotePrograma) + ":");
  });
  for (const fs::path& lista : listas) {
    std::string texto;
    if (xlLerArquivo(lista, texto, kMaiorLista) && xlListaNomeia(texto, executavel)) return true;
  }
  return false;
}

bool xlInstaladoPorPacote() {
  static std::once_flag uma;
  static bool pacote = false;
  std::call_once(uma, [] {
    std::string erro;
    const fs::path executavel = xoExecutavelParaIniciar(erro);
    // dpkg installs the program as root's: any other owner is a user
    // install, told without reading every package's list.
    struct stat dados {};
    pacote = !executavel.empty() && ::stat(executavel.c_str(), &dados) == 0 &&
             dados.st_uid == 0 && xlArquivoDePacote(executavel, xoConfigFabrica().pastaInfoDpkg);
  });
  return pacote;
}

fs::path xoCaminhoParaIniciar(const std::string& ligacao, const fs::path& atual,
                              std::string& erro) {
  if (ligacao.empty() || ligacao[0] != '/') {
    erro = "não foi possível determinar o caminho do executável";
    return {};
  }
  struct stat rodando {};
  struct stat noCaminho {};
  if (::stat(atual.c_str(), &rodando) == 0 && ::stat(ligacao.c_str(), &noCaminho) == 0 &&
      rodando.st_dev == noCaminho.st_dev && rodando.st_ino == noCaminho.st_ino) {
    return ligacao;
  }
  if (xlTerminaCom(ligacao, kMarcaApagado)) {
    const fs::path caminho = ligacao.substr(0, ligacao.size() - std::string(kMarcaApagado).size());
    if (::stat(caminho.c_str(), &noCaminho) == 0 && S_ISREG(noCaminho.st_mode) &&
        ::access(caminho.c_str(), X_OK) == 0) {
      return caminho;
    }
  }
  erro = "o programa foi movido ou apagado depois de aberto (" + ligacao + ")";
  return {};
}

fs::path xoExecutavelParaIniciar(std::string& erro) {
  return xoCaminhoParaIniciar(xoExecutavelAtual().native(), "/proc/self/exe", erro);
}

}  // namespace vantor
