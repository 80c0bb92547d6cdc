// The installer's wait for a package system another program holds: a
// stand-in for dpkg that gives up with dpkg's lock words while the "other
// program" runs; the wait is on a clock the test moves, and the other
// program ends after a given time of it.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "base/Relogio.h"
#include "pacote/EsperaSistemaPacotes.h"
#include "pacote/InstalacaoConferida.h"
#include "pacote/TravaAtualizacao.h"
#include "testes/comum/PastaTeste.h"

namespace vantor::testes {
namespace {

namespace fs = std::filesystem;

// Moves only by the waits; the other program's lock (a file) goes once
// `liberarAposMs` of waiting have passed (never when negative).
class RelogioDaTrava final : public Relogio {
 public:
  RelogioDaTrava(fs::path t, std::int64_t l) : trava(std::move(t)), liberarAposMs(l) {}
  std::int64_t xnAgoraMs() override { return agora; }
  std::int64_t xnAgoraParedeSegundos() override { return agora / 1000; }
  void xEsperar(int milissegundos, const std::atomic<bool>& /*cancelar*/) override {
    agora += milissegundos;
    ++esperas;
    if (liberarAposMs >= 0 && agora >= liberarAposMs) fs::remove(trava);
  }
  const fs::path trava;
  const std::int64_t liberarAposMs;
  std::int64_t agora = 0;
  int esperas = 0;
};

class EsperaSistemaPacotes : public PastaTeste {
 protected:
  // dpkg's words while the lock file exists; then it works.
  fs::path xoDpkg() {
    const fs::path programa = pasta / "dpkg";
    xGravar(programa, "#!/bin/sh\nif [ -e '" + trava.string() +
                          "' ]; then\n  echo 'dpkg: error: dpkg frontend lock was locked by "
                          "another process with pid 4242'\n  exit 2\nfi\necho \"$@\" >> '" +
                          (pasta / "rodou").string() + "'\n");
    fs::permissions(programa, fs::perms::owner_all);
    return programa;
  }
  std::string xaRodou() {
    std::ifstream arquivo(pasta / "rodou");
    return std::string(std::istreambuf_iterator<char>(arquivo), {});
  }
  fs::path trava;
  void SetUp() override {
    PastaTeste::SetUp();
    trava = pasta / "trava";
  }
};

TEST_F(EsperaSistemaPacotes, EsperaOOutroProgramaEDepoisRoda) {
  xGravar(trava, "");
  RelogioDaTrava relogio(trava, 30000);
  std::string erro;
  bool ocupado = false;
  EXPECT_TRUE(xlRodarSistemaPacotes(xoDpkg(), {"--unpack", "x.deb"}, relogio, erro, ocupado))
      << erro;
  EXPECT_GE(relogio.agora, 30000);
  EXPECT_LT(relogio.agora, 30000 + 5000);
  EXPECT_EQ(xaRodou(), "--unpack x.deb\n");
  // A second call with the package system free runs at once.
  EXPECT_TRUE(xlRodarSistemaPacotes(xoDpkg(), {"--configure"}, relogio, erro, ocupado)) << erro;
  EXPECT_EQ(relogio.esperas, 15);
}

TEST_F(EsperaSistemaPacotes, DesisteDepoisDaEsperaEDizQueEstaOcupado) {
  xGravar(trava, "");
  RelogioDaTrava relogio(trava, -1);
  std::string erro;
  bool ocupado = false;
  EXPECT_FALSE(xlRodarSistemaPacotes(xoDpkg(), {"--unpack", "x.deb"}, relogio, erro, ocupado));
  EXPECT_TRUE(ocupado);
  EXPECT_GE(relogio.agora, kSegundosEsperaSistemaPacotes * 1000);
  EXPECT_LT(relogio.agora, kSegundosEsperaSistemaPacotes * 1000 + 5000);
  EXPECT_EQ(erro, "dpkg: dpkg: error: dpkg frontend lock was locked by another process with pid 4242");
  EXPECT_FALSE(fs::exists(pasta / "rodou"));
}

// Another failure is no wait: told at once, not as a held package system.
TEST_F(EsperaSistemaPacotes, OutraFalhaNaoEspera) {
  const fs::path programa = pasta / "apt-get";
  xGravar(programa, "#!/bin/sh\necho 'Reading package lists...'\necho 'E: Sub-process "
                    "/usr/bin/dpkg returned an error code (1)'\nexit 100\n");
  fs::permissions(programa, fs::perms::owner_all);
  RelogioDaTrava relogio(trava, -1);
  std::string erro;
  bool ocupado = true;
  EXPECT_FALSE(xlRodarSistemaPacotes(programa, {"install"}, relogio, erro, ocupado));
  EXPECT_FALSE(ocupado);
  EXPECT_EQ(erro, "apt-get: E: Sub-process /usr/bin/dpkg returned an error code (1)");
  EXPECT_EQ(relogio.esperas, 0);
}

// One install of ours at a time: a second one finds the lock held; once the
// first ends, the lock is free again.
TEST_F(EsperaSistemaPacotes, UmaInstalacaoDeCadaVez) {
  const fs::path arquivo = pasta / "atualizacao.trava";
  bool ocupado = false;
  std::string erro;
  const int primeira = xnTravarAtualizacao(arquivo, ocupado, erro);
  ASSERT_GE(primeira, 0) << erro;
  // Another open file description, as another process has.
  EXPECT_EQ(xnTravarAtualizacao(arquivo, ocupado, erro), -1);
  EXPECT_TRUE(ocupado);
  ::close(primeira);
  const int segunda = xnTravarAtualizacao(arquivo, ocupado, erro);
  EXPECT_GE(segunda, 0) << erro;
  EXPECT_FALSE(ocupado);
  ::close(segunda);
  // Not a regular file: refused, not taken for a lock held.
  fs::remove(arquivo);
  fs::create_symlink(pasta / "outro", arquivo);
  EXPECT_EQ(xnTravarAtualizacao(arquivo, ocupado, erro), -1);
  EXPECT_FALSE(ocupado);
  EXPECT_FALSE(erro.empty());
}

}  // namespace
}  // namespace vantor::testes
