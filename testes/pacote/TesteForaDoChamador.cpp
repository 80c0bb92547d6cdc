// Where the install runs: as a transient service of systemd where systemd
// is the service manager (the command line that asks for it), else in a
// control group of root's where cgroup v2 can be written (a child process
// moves itself there, as the installer does), else said.

#include <gtest/gtest.h>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pacote/ForaDoChamador.h"
#include "testes/comum/Espera.h"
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
                "--setenv=SUPORTE_ATUALIZACAO_UID=1000",
                "--setenv=SUPORTE_ATUALIZACAO_UNIDADE=suporte-vantor-atualizacao-42.service", "--",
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

// A cgroup v2 hierarchy root may write; empty when this machine has none.
fs::path xoMontagemCgroup() {
  for (const char* candidata : {"/sys/fs/cgroup", "/sys/fs/cgroup/unified"}) {
    struct statfs dados {};
    if (::statfs(candidata, &dados) == 0 &&
        dados.f_type == static_cast<decltype(dados.f_type)>(CGROUP2_SUPER_MAGIC) &&
        ::access(candidata, W_OK) == 0) {
      return candidata;
    }
  }
  return {};
}

// A child process moves itself into root's group of a writable cgroup v2
// hierarchy and reports its group as /proc names it.
TEST_F(ForaDoChamador, EntraNoGrupoDoAdministrador) {
  if (::geteuid() != 0) GTEST_SKIP() << "o instalador roda como root: o teste também";
  const fs::path montagem = xoMontagemCgroup();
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

// An earlier group of that name is never joined as it is: empty, it is made
// again (its freeze and limits gone with it); still holding a process, it is
// left alone and the install gets a group of its own. The group here has a
// name of the test's, frozen and allowing no child group.
TEST_F(ForaDoChamador, GrupoAnteriorNaoEhUsadoComoEsta) {
  if (::geteuid() != 0) GTEST_SKIP() << "o instalador roda como root: o teste também";
  const fs::path montagem = xoMontagemCgroup();
  if (montagem.empty()) GTEST_SKIP() << "sem cgroup v2 gravável nesta máquina";
  const std::string nome = "suporte-vantor-atualizacao-teste-" + std::to_string(::getpid());
  const fs::path anterior = montagem / nome;
  const auto xGravarGrupo = [](const fs::path& arquivo, const std::string& valor) {
    std::ofstream(arquivo) << valor << std::flush;
  };
  const auto xaLerGrupo = [](const fs::path& arquivo) {
    std::ifstream entrada(arquivo);
    std::string valor;
    std::getline(entrada, valor);
    return valor;
  };
  // The processes and groups the test made go, whatever happened.
  pid_t ocupante = -1;
  struct Limpeza {
    fs::path anterior;
    pid_t& ocupante;
    ~Limpeza() {
      std::ofstream(anterior / "cgroup.freeze") << "0" << std::flush;
      if (ocupante > 0) {
        ::kill(ocupante, SIGKILL);
        ::waitpid(ocupante, nullptr, 0);
      }
      ::rmdir(anterior.c_str());
    }
  } limpeza{anterior, ocupante};
  for (const bool comProcesso : {false, true}) {
    SCOPED_TRACE(comProcesso ? "com um processo dentro" : "vazio");
    ASSERT_EQ(::mkdir(anterior.c_str(), 0755), 0) << std::strerror(errno);
    if (comProcesso) {
      ocupante = ::fork();
      ASSERT_GE(ocupante, 0);
      if (ocupante == 0) {
        for (;;) ::pause();
      }
      xGravarGrupo(anterior / "cgroup.procs", std::to_string(ocupante));
    }
    xGravarGrupo(anterior / "cgroup.freeze", "1");
    xGravarGrupo(anterior / "cgroup.max.descendants", "0");
    const fs::path relato = pasta / "relato";
    fs::remove(relato);
    const pid_t filho = ::fork();
    ASSERT_GE(filho, 0);
    if (filho == 0) {
      std::string grupo;
      std::string erro;
      const bool entrou = xlEntrarGrupoProprio(montagem, grupo, erro, nome);
      const fs::path pastaGrupo = montagem / fs::path(grupo).relative_path();
      std::ofstream(relato) << (entrou ? grupo : erro) << "\n"
                            << xaLerGrupo(pastaGrupo / "cgroup.freeze") << "\n"
                            << xaLerGrupo(pastaGrupo / "cgroup.max.descendants") << "\n";
      ::_exit(entrou ? 0 : 1);
    }
    // A child frozen where it went never reports: the group is thawed after
    // the wait, so that it can end.
    int estado = 0;
    const bool terminou = xlEsperar([&] { return ::waitpid(filho, &estado, WNOHANG) == filho; });
    if (!terminou) {
      xGravarGrupo(anterior / "cgroup.freeze", "0");
      ::waitpid(filho, &estado, 0);
    }
    EXPECT_TRUE(terminou) << "o instalador entrou no grupo congelado";
    const std::string esperado =
        comProcesso ? "/" + nome + "-" + std::to_string(filho) : "/" + nome;
    EXPECT_EQ(testes::xaLer(relato), esperado + "\n0\nmax\n");
    if (comProcesso) {
      ::rmdir((montagem / (nome + "-" + std::to_string(filho))).c_str());
      xGravarGrupo(anterior / "cgroup.freeze", "0");
      ::kill(ocupante, SIGKILL);
      ::waitpid(ocupante, nullptr, 0);
      ocupante = -1;
    }
    ASSERT_TRUE(xlEsperar([&] { return ::rmdir(anterior.c_str()) == 0; }));
  }
}

}  // namespace
}  // namespace vantor::testes
