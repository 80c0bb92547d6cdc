// What dpkg has installed compared with the checked package: a real .deb
// (built here with dpkg-deb) against a dpkg database made for the test, as
// dpkg leaves it after installing a package (its status stanza, and the
// package's control files copied into info/).

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "base/ConferenciaPacoteInstalado.h"
#include "base/ExecucaoProcesso.h"
#include "testes/comum/PastaTeste.h"

namespace vantor::testes {
namespace {

namespace fs = std::filesystem;

class ConferenciaPacoteInstalado : public PastaTeste {
 protected:
  // A package `versao` with the given postinst, built into `pasta`.
  fs::path xoPacote(const std::string& versao, const std::string& postinst) {
    const fs::path arvore = pasta / ("arvore-" + versao + "-" + std::to_string(++pacotes));
    fs::create_directories(arvore / "DEBIAN");
    fs::create_directories(arvore / "usr/bin");
    xGravar(arvore / "usr/bin/suporte-teste", "programa " + versao);
    xGravar(arvore / "DEBIAN/control", "Package: suporte-teste\nVersion: " + versao +
                                           "\nArchitecture: all\nMaintainer: t <t@example.com>\n"
                                           "Description: teste\n");
    xGravar(arvore / "DEBIAN/md5sums", "0123  usr/bin/suporte-teste " + versao + "\n");
    xGravar(arvore / "DEBIAN/postinst", postinst);
    fs::permissions(arvore / "DEBIAN/postinst", fs::perms::owner_all | fs::perms::group_read |
                                                    fs::perms::group_exec | fs::perms::others_read |
                                                    fs::perms::others_exec);
    const fs::path deb = arvore.string() + ".deb";
    const ResultadoProcesso r = xoExecutarProcesso(
        "/usr/bin/dpkg-deb", {"--root-owner-group", "-b", arvore.string(), deb.string()}, 60,
        nullptr, nullptr);
    EXPECT_EQ(r.codigo, 0) << r.saida;
    return deb;
  }
  // dpkg's database as after installing `deb` (its control files in info/),
  // with `status` as the package's state.
  void xInstalar(const fs::path& deb, const std::string& versao,
                 const std::string& status = "install ok installed") {
    fs::remove_all(banco);
    fs::create_directories(banco / "info");
    xGravar(banco / "status", "Package: suporte-teste\nStatus: " + status +
                                  "\nArchitecture: all\nVersion: " + versao + "\n"
                                  "Maintainer: t <t@example.com>\nDescription: teste\n\n");
    xGravar(banco / "available", "");
    const ResultadoProcesso r = xoExecutarProcesso(
        "/usr/bin/dpkg-deb", {"--control", deb.string(), (pasta / "controle").string()}, 60,
        nullptr, nullptr);
    ASSERT_EQ(r.codigo, 0) << r.saida;
    for (const char* membro : {"md5sums", "postinst"}) {
      fs::copy_file(pasta / "controle" / membro, banco / "info" / (std::string("suporte-teste.") + membro),
                    fs::copy_options::overwrite_existing);
    }
    fs::remove_all(pasta / "controle");
  }

  fs::path banco = pasta / "dpkg";
  int pacotes = 0;
};

// The package checked is the one installed; a package swapped in between
// (another version, the same version with another maintainer script or other
// files), a package not installed or only half installed is told.
TEST_F(ConferenciaPacoteInstalado, SoOPacoteConferidoConfere) {
  banco = pasta / "dpkg";
  const fs::path conferido = xoPacote("9.0.0-1", "#!/bin/sh\nexit 0\n");
  const fs::path outraVersao = xoPacote("9.0.1-1", "#!/bin/sh\nexit 0\n");
  const fs::path outroScript = xoPacote("9.0.0-1", "#!/bin/sh\ntouch /tmp/dono\n");
  struct Caso {
    const char* nome;
    fs::path instalado;
    std::string versao;
    std::string status;
    std::string erro;  // empty: it matches
  };
  for (const Caso& caso : {
           Caso{"o conferido", conferido, "9.0.0-1", "install ok installed", ""},
           Caso{"outra versão", outraVersao, "9.0.1-1", "install ok installed",
                "a versão instalada de suporte-teste é 9.0.1-1, não 9.0.0-1"},
           Caso{"outro postinst", outroScript, "9.0.0-1", "install ok installed",
                "o postinst instalado de suporte-teste não é o do pacote conferido"},
           Caso{"meio instalado", conferido, "9.0.0-1", "install ok half-configured",
                "suporte-teste 9.0.0-1 não está instalado"},
       }) {
    SCOPED_TRACE(caso.nome);
    ASSERT_NO_FATAL_FAILURE(xInstalar(caso.instalado, caso.versao, caso.status));
    std::string erro;
    EXPECT_EQ(xlPacoteInstaladoConfere(conferido, banco, erro), caso.erro.empty()) << erro;
    EXPECT_EQ(erro, caso.erro);
  }
  // Not in dpkg's database at all.
  fs::remove_all(banco);
  fs::create_directories(banco / "info");
  xGravar(banco / "status", "");
  std::string erro;
  EXPECT_FALSE(xlPacoteInstaladoConfere(conferido, banco, erro));
  EXPECT_EQ(erro, "suporte-teste 9.0.0-1 não está instalado");
}

}  // namespace
}  // namespace vantor::testes
