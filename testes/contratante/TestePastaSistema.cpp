/*
 * Checks the search for the system folder, from cutting a path at a marker folder up to the full
 * lookup, which tries the stored value, then the discovery, and stores what it finds. The tests
 * build real folder trees under pasta and describe processes, mounts, announcements and the
 * desktop through plataforma before calling the code. They judge the outcome by the returned
 * folder, by the origin text, which tells the winning source, and by the log, which tells the
 * candidates tried. Several sources can lead to the same folder, so the origin is what proves
 * which route was taken.
 */
#include "contratante/PastaSistema.h"

#include "ContratanteTeste.h"

namespace vantor::testes {
namespace {

namespace fs = std::filesystem;
using contratante::Montagem;
using contratante::PastaAchada;

TEST(RaizDoCaminho, CutsBeforeTheFirstMarker) {
  // Pairs of path and expected root. The marker must match a whole folder name, case aside, and be
  // followed by a slash, and the root keeps its trailing slash: in /a/melvo/b/pirel/c the cut
  // falls before melvo, the earlier marker, giving /a/, while pirelx matches nothing and gives an
  // empty root.
  const std::vector<std::pair<std::string, std::string>> casos = {
      {"/srv/Apps/Pirel/bin/prog", "/srv/Apps/"},
      {"/srv/APPS/NODRA/x.so", "/srv/APPS/"},
      {"/a/melvo/b/pirel/c", "/a/"},
      {"/pirel/x", "/"},
      {"/srv/Apps/nodra", ""},  // no separator after the marker folder
      {"/srv/Apps/pirelx/a", ""},
      {"C:\\Apps\\pirel\\x", ""},  // a backslash is a byte of a name here
      {"", ""},
  };
  for (const auto& [caminho, raiz] : casos) {
    EXPECT_EQ(contratante::xaRaizDoCaminho(caminho), raiz) << caminho;
  }
}

class TestePastaSistema : public ContratanteTeste {
 protected:
  // Lets a test tell a folder that was stored from one that was merely returned.
  std::string xaGuardada() { return local->xaValorContratante("pastaSistema"); }
};

TEST_F(TestePastaSistema, ValidityNeedsNodraAndPirelOrFerlo) {
  EXPECT_TRUE(contratante::xlPastaSistemaValida(xoSistema("so-ferlo", {"ferlo"})));
  EXPECT_TRUE(contratante::xlPastaSistemaValida(xoSistema("maiusculas", {"PIREL"})));
  fs::create_directories(pasta / "sem-nodra" / "pirel");
  fs::create_directories(pasta / "sem-nodra" / "ferlo");
  // Both program folders are there, so the missing nodra alone makes this invalid.
  EXPECT_FALSE(contratante::xlPastaSistemaValida(pasta / "sem-nodra"));
  fs::create_directories(pasta / "nodra-arquivo" / "pirel");
  xGravar(pasta / "nodra-arquivo" / "nodra", "");
  // Here nodra exists, but as a plain file, which does not count as the folder.
  EXPECT_FALSE(contratante::xlPastaSistemaValida(pasta / "nodra-arquivo"));
  EXPECT_FALSE(contratante::xlPastaSistemaValida({}));
  // A link to a folder counts as the folder.
  fs::create_directories(pasta / "ligada");
  fs::create_directory_symlink(xoSistema("real") / "nodra", pasta / "ligada" / "nodra");
  fs::create_directories(pasta / "ligada" / "pirel");
  EXPECT_TRUE(contratante::xlPastaSistemaValida(pasta / "ligada"));
}

TEST_F(TestePastaSistema, PickedFolderDesignatesTheSystemFolder) {
  const fs::path apps = xoSistema("Apps", {"PIREL"});
  fs::create_directories(apps / "melvo");
  EXPECT_EQ(contratante::xoPastaEscolhida(apps), apps);
  // Picking a program folder inside the system folder yields its parent. Picking melvo gives an
  // empty path, although it is a marker for xaRaizDoCaminho, and so does a folder that does not
  // exist.
  EXPECT_EQ(contratante::xoPastaEscolhida(apps / "PIREL"), apps);
  EXPECT_EQ(contratante::xoPastaEscolhida(apps / "nodra"), apps);
  EXPECT_EQ(contratante::xoPastaEscolhida(apps / "melvo"), fs::path());
  EXPECT_EQ(contratante::xoPastaEscolhida(pasta / "nada/"), fs::path());
}

TEST_F(TestePastaSistema, StoredValidFolderIsUsedWithoutSearching) {
  const fs::path apps = xoSistema("Apps");
  std::string erro;
  ASSERT_TRUE(contratante::xlGuardarPastaSistema(*local, {apps, "escolhida pelo cliente"}, erro));
  EXPECT_EQ(local->xaValorContratante("origemPastaSistema"), "escolhida pelo cliente");
  // Counts progress reports: a valid stored folder must be returned before the first one, and
  // before the wait for announcements.
  int chamadas = 0;
  fs::path achada;
  ASSERT_TRUE(contratante::xlPastaSistema(
      plataforma, *local, achada, [&](int, const std::string&) { ++chamadas; }, nullptr, erro));
  EXPECT_EQ(achada, apps);
  EXPECT_EQ(chamadas, 0);
  EXPECT_TRUE(plataforma.relogio.xoEsperas().empty());  // nobody listened
}

TEST_F(TestePastaSistema, InvalidStoredFolderIsReplacedByTheDiscovery) {
  const fs::path velha = xoSistema("velha");
  std::string erro;
  ASSERT_TRUE(contratante::xlGuardarPastaSistema(*local, {velha, "escolhida pelo cliente"}, erro));
  // Leaves nodra without a program folder, so the stored path still exists but fails the validity
  // rule and the search has to run.
  fs::remove_all(velha / "pirel");
  const fs::path disco = pasta / "disco";
  xoSistema("disco/Apps");
  plataforma.montagens = {Montagem{disco, "ext4", "/dev/sdb1", true, false}};

  std::vector<std::pair<int, std::string>> relatos;
  fs::path achada;
  ASSERT_TRUE(contratante::xlPastaSistema(
      plataforma, *local, achada, [&](int p, const std::string& t) { relatos.emplace_back(p, t); },
      nullptr, erro));
  // A discovered folder comes back with a trailing slash, and the expected value needs it too:
  // fs::path treats Apps and Apps/ as different paths.
  EXPECT_EQ(achada, disco / "Apps/");
  EXPECT_EQ((std::vector<std::pair<int, std::string>>{{2, "Procurando a pasta do sistema"}}),
            relatos);
  // The discovery overwrites both stored values, so the origin no longer says that the customer
  // chose the folder.
  EXPECT_EQ(xaGuardada(), xaTextoCaminho(disco / "Apps/"));
  EXPECT_EQ(local->xaValorContratante("origemPastaSistema"), "disco " + xaTextoCaminho(disco));
  EXPECT_NE(xaLog().find("pasta do sistema: o quorvane não anunciou"), std::string::npos);
}

TEST_F(TestePastaSistema, NotFoundAndStoreFailureAreReported) {
  // A starting value that shows whether a failed lookup leaves the out parameter alone.
  fs::path achada = "intacta";
  std::string erro;
  EXPECT_FALSE(contratante::xlPastaSistema(plataforma, *local, achada, {}, nullptr, erro));
  EXPECT_EQ(achada, "intacta");
  EXPECT_EQ(erro,
            "Não encontrei a pasta do sistema (com nodra e pirel/ferlo) neste computador. Na aba "
            "Sistemas, use \"Escolher a pasta do sistema\".");

  // Found but suporte.ini is gone: still returned, with a warning.
  xoSistema("disco/Apps");
  plataforma.montagens = {Montagem{pasta / "disco", "ext4", "/dev/sdb1", true, false}};
  // Storing now has no file to write to. The lookup still succeeds with an empty erro, so the log
  // is where the failure shows.
  fs::remove(pasta / "suporte.ini");
  erro.clear();
  ASSERT_TRUE(contratante::xlPastaSistema(plataforma, *local, achada, {}, nullptr, erro));
  EXPECT_EQ(achada, pasta / "disco/Apps/");
  EXPECT_TRUE(erro.empty());
  EXPECT_NE(xaLog().find("pasta do sistema: não foi possível guardar no suporte.ini: suporte.ini "
                         "ainda não existe"),
            std::string::npos);
}

TEST_F(TestePastaSistema, LocalServerProcessGivesTheQuickResult) {
  const fs::path apps = xoSistema("Apps");
  // The announcing address belongs to this computer (TesteQuorvane checks the same one), so the
  // running quorvane process is looked up. Its path is cut before nodra, which leaves Apps/.
  plataforma.anuncios = {{"Sistemas VANTOR", "192.168.0.20"}};
  plataforma.processos = {{10, "bash", "/usr/bin/bash"},
                          {11, "quorvane", apps / "nodra" / "quorvane"}};
  // This disk also contains Apps; the origin text below shows that the process won over it.
  plataforma.montagens = {Montagem{pasta, "ext4", "/dev/sda1", true, false}};
  PastaAchada achada;
  ASSERT_TRUE(contratante::xlDescobrirPastaSistema(plataforma, *local, achada, nullptr));
  EXPECT_EQ(achada.pasta, xaTextoCaminho(apps) + "/");
  EXPECT_EQ(achada.origem, "quorvane neste computador: " + xaTextoCaminho(apps / "nodra/quorvane"));
  EXPECT_EQ(local->xaValorContratante("ultimoIpQuorvane"), "192.168.0.20");
  const std::string log = xaLog();
  EXPECT_NE(log.find("pasta do sistema: quorvane em 192.168.0.20"), std::string::npos);
  EXPECT_EQ(log.find("candidata"), std::string::npos);
}

TEST_F(TestePastaSistema, RemoteServerIsSearchedThroughItsMountedShares) {
  const fs::path compartilhada = pasta / "rede";
  xoSistema("rede/Apps");
  const fs::path outra = pasta / "outra";
  xoSistema("outra/Apps");
  plataforma.anuncios = {{"Sistemas VANTOR", "192.0.2.10"}};
  // The share names its host as SERVIDOR, which has to be resolved before it can be compared with
  // the announcing address. The other share comes first in the list and also holds a valid folder,
  // yet is passed over because its host differs.
  plataforma.nomes["SERVIDOR"] = {"192.0.2.10"};
  plataforma.montagens = {
      Montagem{outra, "cifs", "//192.0.2.99/dados", false, true},  // another host
      Montagem{compartilhada, "cifs", "//SERVIDOR/dados", false, true},
  };
  PastaAchada achada;
  ASSERT_TRUE(contratante::xlDescobrirPastaSistema(plataforma, *local, achada, nullptr));
  EXPECT_EQ(achada.pasta, compartilhada / "Apps/");
  EXPECT_EQ(achada.origem, "quorvane 192.0.2.10, unidade " + xaTextoCaminho(compartilhada) +
                               " = //SERVIDOR/dados");

  // Without a mounted share of that host nothing is searched there.
  plataforma.montagens.pop_back();
  // Listening takes announcements off the list, so it must be filled again for the second search.
  plataforma.anuncios = {{"Sistemas VANTOR", "192.0.2.10"}};
  PastaAchada outraAchada;
  ASSERT_TRUE(contratante::xlDescobrirPastaSistema(plataforma, *local, outraAchada, nullptr));
  // With no share of the announcing host left, the general search reaches the other share, and the
  // origin calls it a network drive instead of naming quorvane.
  EXPECT_EQ(outraAchada.origem, "unidade de rede " + xaTextoCaminho(outra));
  EXPECT_NE(xaLog().find("compartilhamentos de 192.0.2.10 que não estão montados"),
            std::string::npos);
}

TEST_F(TestePastaSistema, FallbackSourcesAreLoggedOnceEachAndFirstValidWins) {
  const fs::path raiz = pasta / "disco";
  const fs::path apps = xoSistema("disco/Apps");
  xoSistema("disco/Programas");  // never looked into
  xoSistema("disco/a/b");        // two levels down: not reached
  xoSistema("disco/proc");
  // Has pirel but no nodra: cutting the first program's path gives this folder, which is logged
  // with the reason and passed over, so the second process gets its turn.
  fs::create_directories(raiz / "quebrada" / "pirel");
  plataforma.processos = {{12, "prog", raiz / "quebrada" / "pirel" / "prog"},
                          {13, "prog2", apps / "pirel" / "prog2"}};
  const fs::path desktop = pasta / "Desktop";
  fs::create_directories(desktop);
  // Exec holds no marker folder, so the shortcut leads to Apps through its Path entry.
  xGravar(desktop / "Pirel.desktop",
          "[Desktop Entry]\nType=Application\nExec=/opt/nada --x\nPath=" +
              xaTextoCaminho(apps / "pirel") + "\n");
  plataforma.pastas[contratante::PastaEspecial::AreaTrabalho] = desktop;
  // Apps can now be reached by process, shortcut and disk. The iso9660 mount holds a valid folder
  // too, but has neither the flag set on the ext4 disks nor the one set on the cifs shares, and
  // must stay out of the search.
  plataforma.montagens = {Montagem{raiz, "ext4", "/dev/sdb1", true, false},
                          Montagem{pasta / "cd", "iso9660", "/dev/sr0", false, false}};
  xoSistema("cd/Apps");

  PastaAchada achada;
  ASSERT_TRUE(contratante::xlDescobrirPastaSistema(plataforma, *local, achada, nullptr));
  EXPECT_EQ(achada.pasta, xaTextoCaminho(apps) + "/");
  EXPECT_EQ(achada.origem, "programa aberto: " + xaTextoCaminho(apps / "pirel/prog2"));
  const std::string log = xaLog();
  const std::string quebrada =
      "pasta do sistema: candidata " + xaTextoCaminho(raiz / "quebrada") +
      "/ (programa aberto: " + xaTextoCaminho(raiz / "quebrada/pirel/prog") +
      ") - sem nodra e pirel/ferlo";
  EXPECT_NE(log.find(quebrada), std::string::npos) << log;
  const std::string candidata = "candidata " + xaTextoCaminho(apps) + "/ (";
  EXPECT_EQ(log.find(candidata), log.rfind(candidata));  // once, though three sources had it
  // Each of these leads to a valid system folder, so its absence from the log means that it was
  // not tried, not that it was refused.
  for (const char* nunca : {"Programas", "/a/b", "/proc", "/cd/"}) {
    EXPECT_EQ(log.find(nunca), std::string::npos) << nunca;
  }
}

TEST_F(TestePastaSistema, ShortcutWorkingFolderAndCancellation) {
  const fs::path apps = xoSistema("Apps");
  const fs::path desktop = pasta / "Desktop";
  fs::create_directories(desktop / "sub");
  // The shortcut sits one folder below the desktop and has its extension in capitals; it must be
  // found all the same. The origin shows the file name without the extension.
  xGravar(desktop / "sub" / "Ferlo.DESKTOP",
          "[Desktop Entry]\nType=Application\nExec=env X=1 programa\nPath=" +
              xaTextoCaminho(apps / "nodra") + "\n");
  plataforma.pastas[contratante::PastaEspecial::AreaTrabalho] = desktop;
  PastaAchada achada;
  ASSERT_TRUE(contratante::xlDescobrirPastaSistema(plataforma, *local, achada, nullptr));
  EXPECT_EQ(achada.origem, "atalho: Ferlo");

  // Cancelled: no shortcut walk and no disk, the program found before still counts.
  std::atomic<bool> cancelar{true};
  plataforma.processos = {{13, "prog", apps / "pirel" / "prog"}};
  plataforma.montagens = {Montagem{pasta, "ext4", "/dev/sda1", true, false}};
  ASSERT_TRUE(contratante::xlDescobrirPastaSistema(plataforma, *local, achada, &cancelar));
  EXPECT_EQ(achada.origem, "programa aberto: " + xaTextoCaminho(apps / "pirel/prog"));
  // With the process gone, the shortcut and the disk holding Apps are still there, so the false
  // result comes from the cancel flag.
  plataforma.processos.clear();
  EXPECT_FALSE(contratante::xlDescobrirPastaSistema(plataforma, *local, achada, &cancelar));
}

TEST_F(TestePastaSistema, DiskRootThatIsItselfASystemFolder) {
  const fs::path raiz = xoSistema("raiz");
  // A second valid folder inside the root. The root itself qualifies, and its subfolder is then
  // not tried, as the log confirms.
  xoSistema("raiz/Apps");
  plataforma.montagens = {Montagem{raiz, "ext4", "/dev/sdc1", true, false}};
  PastaAchada achada;
  ASSERT_TRUE(contratante::xlDescobrirPastaSistema(plataforma, *local, achada, nullptr));
  EXPECT_EQ(achada.pasta, xaTextoCaminho(raiz) + "/");
  EXPECT_EQ(xaLog().find("raiz/Apps"), std::string::npos);
}

}  // namespace
}  // namespace vantor::testes
