// Owner-only permissions where /proc is not mounted (a chroot, a container):
// each call runs in a child without /proc (FilhoSemProc), where the link of
// an open descriptor there is gone.

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "base/Arquivos.h"
#include "base/Protecao.h"
#include "testes/base/FilhoSemProc.h"
#include "testes/comum/PastaTeste.h"

namespace vantor {
namespace {

namespace fs = std::filesystem;
using testes::FilhoSemProc;
using testes::kRecusa;

class ArquivosSemProc : public testes::PastaTeste {};

// What a child without /proc said after `fazer`, or the reason to skip.
std::string xaSemProc(const std::function<std::string()>& fazer) {
  FilhoSemProc filho(fazer);
  return filho.xaFim();
}

// The folders the program makes for its key, temporaries, tray, attachments
// and backups (new, or made earlier with a wider mode) become 0700, a file
// 0600, in the same process a second time too; a link is refused and what it
// leads to keeps its mode.
TEST_F(ArquivosSemProc, RestringeSemOLinkDoDescritor) {
  const fs::path aberta = pasta / "aberta";
  const fs::path nova = pasta / "nova" / "dentro";
  const fs::path arquivo = pasta / "arquivo";
  const fs::path ligacao = pasta / "ligacao";
  ASSERT_EQ(::mkdir(aberta.c_str(), 0755), 0);
  xGravar(arquivo, "x");
  ASSERT_EQ(::chmod(arquivo.c_str(), 0644), 0);
  const fs::path alvo = pasta / "alvo";
  xGravar(alvo, "y");
  ASSERT_EQ(::chmod(alvo.c_str(), 0644), 0);
  fs::create_symlink(alvo, ligacao);

  const std::string dito = xaSemProc([&] {
    std::string erro;
    for (int vez = 0; vez < 2; ++vez) {
      if (!xlCriarPastaRestrita(aberta, erro) || !xlCriarPastaRestrita(nova, erro) ||
          !xlAplicarPermissaoRestrita(arquivo, erro)) {
        return erro;
      }
    }
    if (xlAplicarPermissaoRestrita(ligacao, erro)) return std::string("a ligação foi aceita");
    return std::string();
  });
  if (dito.rfind(kRecusa, 0) == 0) GTEST_SKIP() << "sem /proc escondido num namespace: " << dito;
  ASSERT_EQ(dito, "");
  EXPECT_EQ(xnModo(aberta), 0700u);
  EXPECT_EQ(xnModo(nova), 0700u);
  EXPECT_EQ(xnModo(arquivo), 0600u);
  EXPECT_EQ(xnModo(alvo), 0644u);
}

// The first enrolment's secret: the key is made (folder 0700, key 0600)
// and what it protects opens again.
TEST_F(ArquivosSemProc, CriaAChaveDoUsuario) {
  const fs::path dados = pasta / "dados";
  const std::string dito = xaSemProc([&] {
    ::setenv("XDG_DATA_HOME", dados.c_str(), 1);
    const std::string protegido = xaProtegerSegredo("token");
    std::string claro;
    if (protegido.empty() || !xlDesprotegerSegredo(protegido, claro) || claro != "token") {
      return std::string("o segredo não foi protegido: \"") + protegido + "\"";
    }
    return std::string();
  });
  if (dito.rfind(kRecusa, 0) == 0) GTEST_SKIP() << "sem /proc escondido num namespace: " << dito;
  ASSERT_EQ(dito, "");
  EXPECT_EQ(xnModo(dados / "SuporteVantor"), 0700u);
  EXPECT_EQ(xnModo(dados / "SuporteVantor" / "chave"), 0600u);
}

}  // namespace
}  // namespace vantor
