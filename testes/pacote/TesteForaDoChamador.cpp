// Where the install runs: as a transient service of systemd where systemd
// is the service manager (the command line that asks for it), else in a
// control group of root's where cgroup v2 can be written (a child process
// moves itself there, as the installer does), else said.

#include <gtest/gtest.h>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pacote/ForaDoChamador.h"
#include "testes/comum/PastaTeste.h"

namespace vantor::testes {
namespace {

namespace fs = std::filesystem;

class ForaDoChamador : public PastaTeste {};

TEST_F(ForaDoChamador, SystemdSoOndeEleEhOGerenciador) {
  EXPECT_FALSE(xlSystemdPresente(pasta));
  fs::create_directories(pasta / "run/systemd/system");
  EXPECT_FALSE(xlSystemdPresente(pasta));  // without systemd-run
  fs::create_directories(pasta / "usr/bin");
  xGravar(pasta / "usr/bin/systemd-run", "#!/bin/sh\n");
  fs::permissions(pasta / "usr/bin/systemd-run", fs::perms::owner_all);
  EXPECT_TRUE(xlSystemdPresente(pasta));
  // A link in the place of the manager's folder is not the manager's.
  fs::remove_all(pasta / "run/systemd/system");
  fs::create_symlink(pasta, pasta / "run/systemd/system");
  EXPECT_FALSE(xlSystemdPresente(pasta));
}

TEST_F(ForaDoChamador, ComandoDaUnidade) {
  EXPECT_EQ(xoComandoUnidade("suporte-vantor-atualizacao-42.service", "1000",
                             "/usr/libexec/suporte-vantor/instalar-atualizacao",
                             {"--versao=1.2.2-1~deb13", "--sha256=ab", "--tamanho=4096"}),
            (std::vector<std::string>{
                "--wait", "--pipe", "--collect", "--quiet", "--service-type=exec",
                "--unit=suporte-vantor-atualizacao-42.service",
                "--description=Instalação da versão nova do Suporte",
                "--setenv=SUPORTE_ATUALIZACAO_UID=1000", "--",
                "/usr/libexec/suporte-vantor/instalar-atualizacao", "--versao=1.2.2-1~deb13",
                "--sha256=ab", "--tamanho=4096"}));
}

TEST_F(ForaDoChamador, SemCgroupV2NaoHaGrupoProprio) {
  std::string grupo;
  std::string erro;
  EXPECT_FALSE(xlEntrarGrupoProprio(pasta, grupo, erro));
  EXPECT_EQ(erro, "não há cgroup v2 em " + pasta.string());
  EXPECT_FALSE(fs::exists(pasta / kGrupoProprio));
}

// A child process moves itself into root's group of a writable cgroup v2
// hierarchy and reports its group as /proc names it.
TEST_F(ForaDoChamador, EntraNoGrupoDoAdministrador) {
  if (::geteuid() != 0) GTEST_SKIP() << "o instalador roda como root: o teste também";
  fs::path montagem;
  for (const char* candidata : {"/sys/fs/cgroup", "/sys/fs/cgroup/unified"}) {
    struct statfs dados {};
    if (::statfs(candidata, &dados) == 0 &&
        dados.f_type == static_cast<decltype(dados.f_type)>(CGROUP2_SUPER_MAGIC) &&
        ::access(candidata, W_OK) == 0) {
      montagem = candidata;
      break;
    }
  }
  if (montagem.empty()) GTEST_SKIP() << "sem cgroup v2 gravável nesta máquina";
  const fs::path relato = pasta / "relato";
  const pid_t filho = ::fork();
  ASSERT_GE(filho, 0);
  if (filho == 0) {
    std::string grupo;
    std::string erro;
    const bool entrou = xlEntrarGrupoProprio(montagem, grupo, erro);
    std::ifstream proprio("/proc/self/cgroup");
    const std::string cgroups(std::istreambuf_iterator<char>(proprio), {});
    std::ofstream(relato) << (entrou ? grupo : erro) << "\n" << cgroups;
    ::_exit(entrou ? 0 : 1);
  }
  int estado = 0;
  ASSERT_EQ(::waitpid(filho, &estado, 0), filho);
  std::ifstream arquivo(relato);
  const std::string texto(std::istreambuf_iterator<char>(arquivo), {});
  ASSERT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0) << texto;
  EXPECT_EQ(texto.substr(0, texto.find('\n')), "/suporte-vantor-atualizacao");
  EXPECT_NE(texto.find("0::/suporte-vantor-atualizacao\n"), std::string::npos) << texto;
  struct stat dados {};
  ASSERT_EQ(::stat((montagem / kGrupoProprio).c_str(), &dados), 0);
  EXPECT_EQ(dados.st_uid, 0u);
  // Empty again once the child is gone.
  ::rmdir((montagem / kGrupoProprio).c_str());
}

}  // namespace
}  // namespace vantor::testes
