// The checked copy a root service opens by path: what it reads there is what
// was checked, whatever happens to the downloaded file afterwards, and no
// process without CAP_SYS_PTRACE reaches it.

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <sys/wait.h>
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

const std::string kNome = "suporte-vantor_9.0.0-1~deb13_amd64.deb";

// A root folder that is not its mount namespace's (a chroot) cannot make a
// user namespace: the kernel refuses it there, as it would on a system that
// turned them off.
bool xlSemNamespaceDeUsuario(const std::string& erro) {
  return erro.find("sem namespace de usuário próprio") != std::string::npos;
}

class CopiaLacradaTeste : public testes::PastaTeste {
 protected:
  void SetUp() override {
    PastaTeste::SetUp();
    bytes = "!<arch>\n" + std::string(200000, 'c') + "fim";
    origem = pasta / kNome;
    xGravar(origem, bytes);
  }
  fs::path origem;
  std::string bytes;
};

// Another process of the user renames another package over the downloaded
// file, or writes into it, after the check: the path the service gets still
// gives the checked bytes, and nobody can change them there (read-only).
// Once ended, the path no longer opens.
TEST_F(CopiaLacradaTeste, ATrocaDepoisDaConferenciaNaoChegaACopia) {
  CopiaLacrada copia;
  std::string erro;
  if (!copia.xlPreparar(origem, static_cast<std::int64_t>(bytes.size()), xaSha256Texto(bytes),
                        kNome, erro)) {
    if (xlSemNamespaceDeUsuario(erro)) GTEST_SKIP() << erro;
    FAIL() << erro;
  }
  const fs::path caminho = copia.xoCaminho();
  EXPECT_EQ(caminho, fs::path("/proc") / std::to_string(copia.xnGuardiao()) / "root/tmp" / kNome);

  const fs::path outro = pasta / "outro.deb";
  xGravar(outro, "!<arch>\nmalicioso");
  ASSERT_EQ(::rename(outro.c_str(), origem.c_str()), 0);
  std::string lido;
  ASSERT_TRUE(xlLerArquivo(caminho, lido, 1 << 20));
  EXPECT_EQ(lido, bytes);

  // Not even root writes, renames or removes it there.
  EXPECT_LT(::open(caminho.c_str(), O_WRONLY), 0);
  EXPECT_EQ(errno, EROFS);
  EXPECT_NE(::unlink(caminho.c_str()), 0);
  EXPECT_NE(::rename(origem.c_str(), caminho.c_str()), 0);
  ASSERT_TRUE(xlLerArquivo(caminho, lido, 1 << 20));
  EXPECT_EQ(lido, bytes);

  copia.xEncerrar();
  EXPECT_TRUE(copia.xoCaminho().empty());
  EXPECT_FALSE(fs::exists(caminho));
}

// A process of the same user without CAP_SYS_PTRACE (any process of an
// ordinary user) cannot open the copy nor enter the keeper's namespaces.
TEST_F(CopiaLacradaTeste, OutroProcessoDoUsuarioNaoAlcancaACopia) {
  CopiaLacrada copia;
  std::string erro;
  if (!copia.xlPreparar(origem, static_cast<std::int64_t>(bytes.size()), xaSha256Texto(bytes),
                        kNome, erro)) {
    if (xlSemNamespaceDeUsuario(erro)) GTEST_SKIP() << erro;
    FAIL() << erro;
  }
  const std::string caminho = copia.xoCaminho().string();
  const std::string namespaces =
      "/proc/" + std::to_string(copia.xnGuardiao()) + "/ns/mnt";
  const pid_t filho = ::fork();
  ASSERT_GE(filho, 0);
  if (filho == 0) {
    __user_cap_header_struct cabecalho{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct dados[2] = {};
    if (::syscall(SYS_capget, &cabecalho, dados) != 0) ::_exit(10);
    const unsigned bit = 1u << CAP_SYS_PTRACE;
    dados[0].effective &= ~bit;
    dados[0].permitted &= ~bit;
    dados[0].inheritable &= ~bit;
    if (::syscall(SYS_capset, &cabecalho, dados) != 0) ::_exit(11);
    const int fd = ::open(caminho.c_str(), O_RDONLY);
    if (fd >= 0) ::_exit(1);
    const int ns = ::open(namespaces.c_str(), O_RDONLY);
    ::_exit(ns >= 0 ? 2 : 0);
  }
  int estado = 0;
  ASSERT_EQ(::waitpid(filho, &estado, 0), filho);
  ASSERT_TRUE(WIFEXITED(estado));
  EXPECT_EQ(WEXITSTATUS(estado), 0);
}

// The file is read once and checked in the sealed memory: a file that is no
// longer the checked one (changed between the download's check and here),
// a missing file, a link, or a name that is not one component gives no path
// and no keeper.
TEST_F(CopiaLacradaTeste, ArquivoQueNaoConfereNaoGanhaCopia) {
  const fs::path link = pasta / "link.deb";
  fs::create_symlink(origem, link);
  struct Caso {
    const char* nome;
    fs::path arquivo;
    std::int64_t tamanho;
    std::string sha256;
    std::string nomeCopia;
    std::string erro;
  };
  const std::int64_t tamanho = static_cast<std::int64_t>(bytes.size());
  const std::string sha = xaSha256Texto(bytes);
  const std::string mudou =
      "o arquivo baixado mudou depois de conferido (tamanho ou SHA-256 diferente)";
  for (const Caso& caso : {
           Caso{"outro SHA-256", origem, tamanho, xaSha256Texto("outro"), kNome, mudou},
           Caso{"mais curto", origem, tamanho + 1, sha, kNome, mudou},
           Caso{"mais longo", origem, tamanho - 1, sha, kNome, mudou},
           Caso{"sumiu", pasta / "nao-existe.deb", tamanho, sha, kNome,
                "não deu para abrir"},
           Caso{"link", link, tamanho, sha, kNome, "não deu para abrir"},
           Caso{"nome com barra", origem, tamanho, sha, "../x.deb", "nome de pacote inválido"},
           Caso{"nome vazio", origem, tamanho, sha, "", "nome de pacote inválido"},
       }) {
    SCOPED_TRACE(caso.nome);
    CopiaLacrada copia;
    std::string erro;
    EXPECT_FALSE(copia.xlPreparar(caso.arquivo, caso.tamanho, caso.sha256, caso.nomeCopia, erro));
    EXPECT_EQ(erro.rfind(caso.erro, 0), 0u) << erro;
    EXPECT_TRUE(copia.xoCaminho().empty());
    EXPECT_EQ(copia.xnGuardiao(), -1);
  }
}

}  // namespace
}  // namespace vantor
