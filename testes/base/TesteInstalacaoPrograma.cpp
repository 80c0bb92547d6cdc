#include <sys/stat.h>

#include "base/InstalacaoPrograma.h"
#include "testes/comum/PastaTeste.h"

namespace vantor {
namespace {

namespace fs = std::filesystem;

class InstalacaoPrograma : public testes::PastaTeste {
 protected:
  void xExecutavel(const fs::path& caminho, unsigned modo = 0755) {
    fs::create_directories(caminho.parent_path());
    xGravar(caminho, "#!/bin/sh\n");
    ::chmod(caminho.c_str(), modo);
  }
};

// dpkg's lists against the executable's path: whole lines only, .list files
// only, and a list that names it through a folder link (merged /usr).
TEST_F(InstalacaoPrograma, ListasDoDpkgNomeiamOExecutavel) {
  const fs::path info = pasta / "info";
  fs::create_directories(info);
  xExecutavel(pasta / "usr" / "bin" / "SuporteVantor");
  fs::create_directory_symlink("usr/bin", pasta / "bin");
  const std::string exe = (pasta / "usr" / "bin" / "SuporteVantor").string();
  xGravar(info / "coreutils.list", "/.\n/usr\n/usr/bin\n/usr/bin/ls\n");
  xGravar(info / "suporte-vantor.md5sums", exe + "\n");
  EXPECT_FALSE(xlArquivoDePacote(exe, info));  // only .list files count
  struct Caso {
    std::string lista;
    bool nomeia;
  };
  const Caso casos[] = {
      {"/.\n/usr\n" + exe + "\n/usr/share/doc\n", true},
      {"/.\n" + exe, true},  // last line without a line feed
      {exe + "\n", true},
      {(pasta / "bin" / "SuporteVantor").string() + "\n", true},  // through the folder link
      {exe + "X\n" + exe + ".antigo\n", false},
      {"x" + exe + "\n", false},
      {exe + "/outro\n/x/SuporteVantor\n", false},
      {"SuporteVantor\n", false},
      {"", false},
  };
  for (const Caso& caso : casos) {
    xGravar(info / "suporte-vantor:amd64.list", caso.lista);
    EXPECT_EQ(xlArquivoDePacote(exe, info), caso.nomeia) << caso.lista;
  }
  EXPECT_FALSE(xlArquivoDePacote(exe, pasta / "sem-pasta"));
  EXPECT_FALSE(xlArquivoDePacote("SuporteVantor", info));
  EXPECT_FALSE(xlArquivoDePacote("", info));
}

// The path that starts the program again, from what /proc/self/exe reads:
// the running file itself, or after a package upgrade replaced it (" (deleted)")
// the program now at that path; nothing runnable there is an error.
TEST_F(InstalacaoPrograma, CaminhoParaIniciarDepoisDeUmaTroca) {
  const fs::path novo = pasta / "bin" / "SuporteVantor";
  const fs::path rodando = pasta / "rodando";  // the replaced file, still open
  xExecutavel(novo);
  xExecutavel(rodando);
  std::string erro;
  EXPECT_EQ(xoCaminhoParaIniciar(novo.string(), novo, erro), novo) << erro;
  EXPECT_EQ(xoCaminhoParaIniciar(novo.string() + " (deleted)", rodando, erro), novo) << erro;
  // A file truly named so is the running one: kept as it is.
  const fs::path marcado = pasta / "bin" / "Suporte (deleted)";
  xExecutavel(marcado);
  EXPECT_EQ(xoCaminhoParaIniciar(marcado.string(), marcado, erro), marcado) << erro;

  struct Caso {
    std::string ligacao;
    std::string erro;
  };
  xExecutavel(pasta / "bin" / "sem-execucao", 0644);
  fs::create_directories(pasta / "bin" / "pasta");
  const std::string movido = "o programa foi movido ou apagado depois de aberto (";
  const Caso casos[] = {
      {(pasta / "bin" / "apagado").string() + " (deleted)", movido},
      {(pasta / "bin" / "sem-execucao").string() + " (deleted)", movido},
      {(pasta / "bin" / "pasta").string() + " (deleted)", movido},
      {novo.string(), movido},  // another file than the running one, no mark
      {"", "não foi possível determinar o caminho do executável"},
      {"bin/SuporteVantor", "não foi possível determinar o caminho do executável"},
  };
  for (const Caso& caso : casos) {
    erro.clear();
    EXPECT_EQ(xoCaminhoParaIniciar(caso.ligacao, rodando, erro), fs::path()) << caso.ligacao;
    EXPECT_EQ(erro.substr(0, caso.erro.size()), caso.erro) << caso.ligacao;
  }
}

}  // namespace
}  // namespace vantor
