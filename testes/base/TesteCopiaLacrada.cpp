// The checked bytes sealed in memory: what was checked stays readable there
// whatever happens to the downloaded file, and a file that no longer holds
// the checked bytes is told.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "base/Arquivos.h"
#include "base/CopiaLacrada.h"
#include "base/Cripto.h"
#include "testes/comum/PastaTeste.h"

namespace vantor {
namespace {

namespace fs = std::filesystem;

class CopiaLacradaTeste : public testes::PastaTeste {
 protected:
  void SetUp() override {
    PastaTeste::SetUp();
    bytes = "!<arch>\n" + std::string(200000, 'c') + "fim";
    origem = pasta / "suporte-vantor_9.0.0-1~deb13_amd64.deb";
    xGravar(origem, bytes);
  }
  fs::path origem;
  std::string bytes;
};

// Another process of the user renames another package over the downloaded
// file after the check: the sealed copy still gives the checked bytes (to
// this process and its children), nobody can write it, and the file at the
// path is told apart from it.
TEST_F(CopiaLacradaTeste, TrocaDepoisDaConferenciaEhDitaEACopiaFica) {
  CopiaLacrada copia;
  std::string erro;
  ASSERT_TRUE(copia.xlPreparar(origem, static_cast<std::int64_t>(bytes.size()),
                               xaSha256Texto(bytes), erro))
      << erro;
  EXPECT_TRUE(copia.xlConfereCom(origem, erro)) << erro;
  const fs::path caminho = copia.xoCaminho();
  EXPECT_EQ(caminho.string().rfind("/proc/" + std::to_string(::getpid()) + "/fd/", 0), 0u);

  const fs::path outro = pasta / "outro.deb";
  xGravar(outro, "!<arch>\nmalicioso");
  ASSERT_EQ(::rename(outro.c_str(), origem.c_str()), 0);
  EXPECT_FALSE(copia.xlConfereCom(origem, erro));
  EXPECT_EQ(erro, "o arquivo " + origem.string() + " mudou depois de conferido (SHA-256 diferente)");
  std::string lido;
  ASSERT_TRUE(xlLerArquivo(caminho, lido, 1 << 20));
  EXPECT_EQ(lido, bytes);

  // Sealed: not even its owner writes it, through a new opening or the path.
  const int fd = ::open(caminho.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  EXPECT_LT(::write(fd, "x", 1), 0);
  EXPECT_EQ(errno, EPERM);
  EXPECT_NE(::ftruncate(fd, 10), 0);
  ::close(fd);
  ASSERT_TRUE(xlLerArquivo(caminho, lido, 1 << 20));
  EXPECT_EQ(lido, bytes);
}

// The file is read once and checked in the sealed memory: a file that is no
// longer the checked one (changed between the download's check and here),
// a missing file or a link gives no copy.
TEST_F(CopiaLacradaTeste, ArquivoQueNaoConfereNaoGanhaCopia) {
  const fs::path link = pasta / "link.deb";
  fs::create_symlink(origem, link);
  struct Caso {
    const char* nome;
    fs::path arquivo;
    std::int64_t tamanho;
    std::string sha256;
    std::string erro;
  };
  const std::int64_t tamanho = static_cast<std::int64_t>(bytes.size());
  const std::string sha = xaSha256Texto(bytes);
  const std::string mudou =
      "o arquivo baixado mudou depois de conferido (tamanho ou SHA-256 diferente)";
  for (const Caso& caso : {
           Caso{"outro SHA-256", origem, tamanho, xaSha256Texto("outro"), mudou},
           Caso{"mais curto", origem, tamanho + 1, sha, mudou},
           Caso{"mais longo", origem, tamanho - 1, sha, mudou},
           Caso{"sumiu", pasta / "nao-existe.deb", tamanho, sha, "não deu para abrir"},
           Caso{"link", link, tamanho, sha, "não deu para abrir"},
       }) {
    SCOPED_TRACE(caso.nome);
    CopiaLacrada copia;
    std::string erro;
    EXPECT_FALSE(copia.xlPreparar(caso.arquivo, caso.tamanho, caso.sha256, erro));
    EXPECT_EQ(erro.rfind(caso.erro, 0), 0u) << erro;
    EXPECT_TRUE(copia.xoCaminho().empty());
    EXPECT_FALSE(copia.xlConfereCom(origem, erro));
  }
}

}  // namespace
}  // namespace vantor
