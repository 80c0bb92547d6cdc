/*
 * Runs the client's actions by their text ids and checks the result that the user would see:
 * success flag, summary, detail and follow-up. The platform object supplies the clock, disk space,
 * mounts and special folders, while the system itself is made of real files in a temporary folder.
 * The fixture stores the system folder first, because the actions look it up there. Cleaning and
 * shortcuts can take two calls: the first returns a question and the id of the next action, and
 * the second does the work.
 */
#include <sys/stat.h>
#include <utime.h>

#include <cstdlib>
#include <ctime>

#include "ContratanteTeste.h"
#include "backup/Compactacao.h"
#include "base/Texto.h"
#include "contratante/AtalhoDesktop.h"
#include "contratante/BackupVantor.h"
#include "contratante/ManutencaoVantor.h"
#include "contratante/PastaSistema.h"
#include "contratante/ServicosVantor.h"

namespace vantor::testes {
namespace {

namespace fs = std::filesystem;
using contratante::Montagem;

// Starts each test with a system that has the components pirel and ferlo and is already stored as
// the client's choice. Tests that need another state remove or add folders afterwards.
class TesteDespacho : public ContratanteTeste {
 protected:
  void SetUp() override {
    ContratanteTeste::SetUp();
    sistema = xoSistema("Apps", {"pirel", "ferlo"});
    std::string erro;
    ASSERT_TRUE(
        contratante::xlGuardarPastaSistema(*local, {sistema, "escolhida pelo cliente"}, erro));
  }
  // Calls share just the platform, the local store and the disk, so a follow-up must be given its
  // component and parameter again.
  ResultadoAcaoContratante xoExecutar(const std::string& id, const std::string& s = "",
                                      const std::string& parametro = "") {
    return xoExecutarAcaoContratante(&plataforma, id, s, parametro, *local, nullptr);
  }
  // A real zip with one entry.
  void xZip(const fs::path& caminho) {
    // Creates the month folders too, so tests can name a backup by its full path.
    fs::create_directories(caminho.parent_path());
    xGravar(pasta / "conteudo.txt", "dados");
    std::string erro;
    // The 5 is the byte length of "dados" and must follow it if the text changes.
    ASSERT_TRUE(xlCompactar({ItemZip{pasta / "conteudo.txt", "conteudo.txt", 5, false}}, caminho,
                            {}, nullptr, erro))
        << erro;
  }
  fs::path sistema;
};

TEST_F(TesteDespacho, UnknownIdsAndChosenFolder) {
  // Ids must match exactly: "ConferirMadrugada" differs from a known id by one capital letter and
  // is still unknown.
  for (const char* id : {"backupsAntigos", "", "ConferirMadrugada"}) {
    const ResultadoAcaoContratante r = xoExecutar(id);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.resumo, "ação desconhecida") << id;
  }
  // Without a parameter there is no path to accept, so the detail ends right after its label.
  ResultadoAcaoContratante r = xoExecutar("escolherPasta");
  EXPECT_EQ(r.resumo, "Essa não é a pasta do sistema.");
  EXPECT_TRUE(xlTerminaCom(r.detalhe, "Escolhida: "));

  const fs::path outra = xoSistema("Outra", {"ferlo"});
  // Picking a component's own folder is accepted and moves up to its parent, and a system with
  // ferlo alone is enough.
  r = xoExecutar("escolherPasta", "", xaTextoCaminho(outra / "ferlo"));
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.resumo, "Pasta do sistema: " + xaTextoCaminho(outra));
  EXPECT_EQ(local->xaValorContratante("pastaSistema"), xaTextoCaminho(outra));
  // The origin is stored beside the path.
  EXPECT_EQ(local->xaValorContratante("origemPastaSistema"), "escolhida pelo cliente");
}

TEST_F(TesteDespacho, FolderSearchAlwaysSearchesAndStores) {
  // The one mount leaves out the folder that SetUp stored, so the failed search shows that the
  // stored choice is not simply returned.
  plataforma.montagens = {Montagem{pasta / "disco", "ext4", "/dev/sdb1", true, false}};
  ResultadoAcaoContratante r = xoExecutar("procurarPasta");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.resumo, "Não encontrei a pasta do sistema neste computador.");
  xoSistema("disco/Apps");
  // The same call now succeeds because the folder appeared on the mounted disk in between. The
  // result replaces the stored path.
  r = xoExecutar("procurarPasta");
  ASSERT_TRUE(r.ok);
  const std::string achada = xaTextoCaminho(pasta / "disco/Apps/");
  EXPECT_EQ(r.resumo,
            "Pasta do sistema: " + achada + " (disco " + xaTextoCaminho(pasta / "disco") + ")");
  EXPECT_EQ(local->xaValorContratante("pastaSistema"), achada);
}

TEST_F(TesteDespacho, NightBackupReportOfTheExample) {
  // Keeps whether TZ was set at all, and copies its text, because the pointer from getenv may not
  // survive the setenv below.
  const char* antes = std::getenv("TZ");
  const std::string tzAnterior = antes != nullptr ? antes : "";
  ::setenv("TZ", "America/Sao_Paulo", 1);
  ::tzset();
  // The day of the report is 12/12/2026: files dated the 11th are "ontem" and those of the 8th are
  // 4 days old.
  plataforma.agora = contratante::xnData("20261212");
  // Sizes count in steps of 1024: 100 << 30 is shown as 100,0 GB, and 1.5 * 2^30 = 1610612736 as
  // 1,5 GB.
  plataforma.capacidade = 100ULL << 30;
  plataforma.livre = 1610612736;  // 1,5 GB
  // The nodra file belongs to both components' sets, and upper-case names count as well. Pirel has
  // its three files for the 11th; Ferlo's latest day, the 8th, lacks ferlo_fmt.
  for (const char* nome :
       {"pirel_arq_20261211.zip", "pirel_tov_20261211.zip", "NODRA_ARQ_20261211.ZIP",
        "ferlo_arq_20261208.zip", "nodra_arq_20261208.zip"}) {
    xZip(sistema / "melvo/2026/12" / nome);
  }
  const ResultadoAcaoContratante r = xoExecutar("conferirMadrugadaAoAbrir");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.resumo,
            "Backup da madrugada com PROBLEMA: Pirel em dia (11/12/2026); Ferlo sem backup desde "
            "08/12/2026; pouco espaço no disco (1,5 GB livres)");
  // Each zip holds the same single entry, so the size of one serves for every line of the expected
  // report.
  const std::string tamanho =
      contratante::xaTamanhoTexto(fs::file_size(sistema / "melvo/2026/12/pirel_arq_20261211.zip"));
  EXPECT_EQ(
      r.detalhe,
      "Pirel: último backup da madrugada em 11/12/2026 (ontem)\n"
      "   pirel_arq_20261211.zip (" +
          tamanho +
          ") ok\n"
          "   pirel_tov_20261211.zip (" +
          tamanho +
          ") ok\n"
          "   NODRA_ARQ_20261211.ZIP (" +
          tamanho +
          ") ok\n"
          "Ferlo: último backup da madrugada em 08/12/2026 (há 4 dias)\n"
          "   ferlo_arq_20261208.zip (" +
          tamanho +
          ") ok\n"
          "   ferlo_fmt: FALTANDO\n"
          "   nodra_arq_20261208.zip (" +
          tamanho +
          ") ok\n"
          "\n"
          "Espaço livre no disco do sistema: 1,5 GB de 100,0 GB\n"
          "Pouco espaço: use \"Backups antigos (Melvo)\" para excluir backups que não precisa "
          "mais.\n"
          "\n"
          "O que fazer: o backup da madrugada é feito pelo servidor de aplicações (quorvane), que "
          "precisa ficar ligado à noite (o computador do servidor não pode desligar nem hibernar). "
          "Use \"Conferir o servidor de aplicações\" e, se continuar, chame o suporte.\n");
  EXPECT_TRUE(r.guardar);
  EXPECT_EQ(r.tituloRelatorio, "Conferência do backup da madrugada");
  // The environment belongs to the whole test process, so the zone is put back, or unset if it was
  // not there before.
  if (antes != nullptr) {
    ::setenv("TZ", tzAnterior.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
}

TEST_F(TesteDespacho, NightBackupReportDefectsSpaceAndMonths) {
  plataforma.agora = contratante::xnData("20270112");
  // Leaves Pirel as the one component to report on.
  fs::remove_all(sistema / "ferlo");
  xZip(sistema / "melvo/2026/11/pirel_arq_20270111.zip");  // the name dates it, not the folder
  // The text has 17 characters but 19 bytes, since "ã" and "é" take two each in UTF-8. The report
  // shows bytes.
  xGravar(sistema / "melvo/2026/11/pirel_tov_20270111.zip", "isto não é um zip");
  xZip(sistema / "melvo/2026/10/nodra_arq_20270111.zip");  // four months back: not read
  // Exactly 2 * 2^30 bytes is still enough space; the later check with one byte less makes the
  // same backups fail.
  plataforma.livre = 2147483648ULL;
  ResultadoAcaoContratante r = xoExecutar("conferirMadrugada");
  EXPECT_EQ(r.resumo, "Backup da madrugada com PROBLEMA: Pirel com problema em 11/01/2027");
  EXPECT_NE(
      r.detalhe.find(
          "pirel_tov_20270111.zip (19 bytes) COM DEFEITO: não abre (danificado ou incompleto)"),
      std::string::npos)
      << r.detalhe;
  // Its single copy lies in the month folder that is not read, so it counts as missing.
  EXPECT_NE(r.detalhe.find("   nodra_arq: FALTANDO\n"), std::string::npos);
  EXPECT_EQ(r.detalhe.find("Pouco espaço"), std::string::npos);

  fs::remove(sistema / "melvo/2026/11/pirel_tov_20270111.zip");
  // The files of one night may lie in different month folders: pirel_arq stays in 2026/11 and the
  // other two are in 2027/01, yet together they make a full set.
  xZip(sistema / "melvo/2027/01/pirel_tov_20270111.zip");
  xZip(sistema / "melvo/2027/01/nodra_arq_20270111.zip");
  r = xoExecutar("conferirMadrugada");
  EXPECT_TRUE(r.ok) << r.resumo;
  EXPECT_EQ(r.resumo, "Backup da madrugada: Pirel em dia (11/01/2027)");
  // The advice appears just when there is a problem.
  EXPECT_EQ(r.detalhe.find("O que fazer"), std::string::npos);
  plataforma.livre = 2147483647ULL;
  EXPECT_FALSE(xoExecutar("conferirMadrugada").ok);

  // A system folder without melvo gets its own message, apart from one whose backups are late.
  fs::remove_all(sistema / "melvo");
  r = xoExecutar("conferirMadrugada");
  EXPECT_EQ(r.resumo,
            "Backup da madrugada: não existe a pasta " + xaTextoCaminho(sistema / "melvo"));
  // No findable folder: no report for the attendant.
  fs::remove_all(sistema / "pirel");
  // With ferlo gone since the start and pirel now removed, nothing marks the stored folder as a
  // system any more.
  r = xoExecutar("conferirMadrugada");
  EXPECT_FALSE(r.guardar);
  EXPECT_TRUE(xlComecaCom(r.resumo, "Backup da madrugada: Não encontrei a pasta do sistema"));
}

TEST_F(TesteDespacho, CleaningDeletesFilesOfSevenDaysOrMore) {
  const fs::path temporarios = sistema / "pirel/lst/adm";
  // Ages are counted from the platform's clock, not the real one, and each file holds 4 bytes so
  // that the totals can be foreseen.
  auto xComIdade = [&](const fs::path& arquivo, std::int64_t segundos) {
    xArquivo(arquivo, "1234");
    const std::time_t t = static_cast<std::time_t>(plataforma.agora - segundos);
    struct utimbuf tempos {
      t, t
    };
    ASSERT_EQ(::utime(arquivo.c_str(), &tempos), 0);
  };
  // A missing folder is a success with nothing to do.
  ResultadoAcaoContratante r = xoExecutar("limparTemporarios", "pirel");
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.resumo, "A pasta " + xaTextoCaminho(temporarios) +
                          " não existe neste sistema: nada para limpar.");
  // The limit is inclusive: exactly 7 * 86400 seconds is old enough, while novo.txt, one second
  // younger, stays.
  xComIdade(temporarios / "velho.txt", 7 * 86400);
  // Shows that subfolders are searched too. The file is made read-only next, which must not stop
  // its deletion.
  xComIdade(temporarios / "sub/somenteLeitura.txt", 30 * 86400);
  ::chmod((temporarios / "sub/somenteLeitura.txt").c_str(), 0444);
  xComIdade(temporarios / "novo.txt", 7 * 86400 - 1);
  xComIdade(pasta / "fora.txt", 30 * 86400);
  // The link leads to an old file outside the folder. It is in neither count, and its target must
  // survive the cleaning.
  fs::create_symlink(pasta / "fora.txt", temporarios / "ligado.txt");
  xComIdade(sistema / "pirel/lst/outro.txt", 30 * 86400);  // not below adm

  // This step just counts: velho.txt and somenteLeitura.txt give 2 files and 8 bytes, and both
  // still exist until the confirmed action runs.
  r = xoExecutar("limparTemporarios", "pirel");
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.resumo, "2 arquivo(s) de relatório com mais de 7 dias (8 bytes) em " +
                          xaTextoCaminho(temporarios) + ".");
  EXPECT_EQ(r.detalhe,
            "Os 1 arquivo(s) dos últimos 7 dias ficam (podem estar abertos na tela). Não pode ser "
            "desfeito.");
  EXPECT_EQ(r.acaoSeguinte, "limparTemporariosConfirmado");
  EXPECT_EQ(r.pergunta, "Apagar 2 arquivo(s) (8 bytes)?");
  EXPECT_TRUE(fs::exists(temporarios / "velho.txt"));

  r = xoExecutar("limparTemporariosConfirmado", "pirel");
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.resumo, "2 arquivo(s) apagado(s) de " + xaTextoCaminho(temporarios) + ".");
  EXPECT_FALSE(fs::exists(temporarios / "velho.txt"));
  EXPECT_FALSE(fs::exists(temporarios / "sub/somenteLeitura.txt"));
  EXPECT_TRUE(fs::exists(temporarios / "novo.txt"));
  EXPECT_TRUE(fs::exists(pasta / "fora.txt"));
  EXPECT_TRUE(fs::exists(sistema / "pirel/lst/outro.txt"));
  EXPECT_NE(xaLog().find("temporários pirel: 2 apagados, 0 falhas em "), std::string::npos);

  // Running the confirmed action again is harmless and reports the recent file that was kept.
  r = xoExecutar("limparTemporariosConfirmado", "pirel");
  EXPECT_EQ(r.resumo, "Nada para limpar em " + xaTextoCaminho(temporarios) +
                          " (1 arquivo(s) dos últimos 7 dias ficam).");
}

TEST(TamanhoTexto, StepsOf1024WithADecimalComma) {
  // The unit is chosen before rounding, so 1048575 stays in KB and is shown as 1024,0. TB is the
  // last unit, which is why 2^60 gives 1048576,0 TB and the largest value is not moved up further.
  const std::vector<std::pair<unsigned long long, std::string>> casos = {
      {0, "0 bytes"},
      {1023, "1023 bytes"},
      {1024, "1,0 KB"},
      {1536, "1,5 KB"},
      {1048575, "1024,0 KB"},
      {1048576, "1,0 MB"},
      {1ULL << 60, "1048576,0 TB"},
      {~0ULL, "16777216,0 TB"}};
  for (const auto& [bytes, texto] : casos)
    EXPECT_EQ(contratante::xaTamanhoTexto(bytes), texto) << bytes;
}

TEST_F(TesteDespacho, ShortcutChoiceReplacementAndFile) {
  const fs::path desktop = pasta / "Desktop";
  plataforma.pastas[contratante::PastaEspecial::AreaTrabalho] = desktop;
  // The execute bits matter: files without them are not offered as programs.
  auto xPrograma = [&](const std::string& nome) {
    xArquivo(sistema / "pirel" / nome);
    ::chmod((sistema / "pirel" / nome).c_str(), 0755);
  };
  ResultadoAcaoContratante r = xoExecutar("criarAtalho", "pirel");
  EXPECT_EQ(r.resumo, "Nenhum programa do Pirel em " + xaTextoCaminho(sistema / "pirel") + ".");
  xPrograma("Setup");
  xArquivo(sistema / "pirel/leiame.txt");  // not executable: never offered
  // Setup is not taken by itself even when it is the sole choice; the user has to pick it.
  r = xoExecutar("criarAtalho", "pirel");
  EXPECT_EQ(r.resumo, "Escolha o programa do Pirel.");
  EXPECT_EQ(r.acaoSeguinte, "criarAtalho");
  EXPECT_EQ(r.opcoes, std::vector<std::string>{"Setup"});

  xPrograma("pirelQbdz64");
  xPrograma("PIRELQBDZ2");
  xPrograma("pirelQbdz64_OLD");
  std::vector<std::string> nomes;
  // The flag chooses between the two main programs: true gives pirelQbdz64, false PIRELQBDZ2. The
  // name ending in "_OLD" is not listed at all.
  EXPECT_EQ(contratante::xoExecutavelSistema(sistema, "pirel", true, nomes),
            sistema / "pirel/pirelQbdz64");
  // The order ignores case; by byte values "Setup" would come before "pirelQbdz64".
  EXPECT_EQ(nomes, (std::vector<std::string>{"PIRELQBDZ2", "pirelQbdz64", "Setup"}));
  EXPECT_EQ(contratante::xoExecutavelSistema(sistema, "pirel", false, nomes),
            sistema / "pirel/PIRELQBDZ2");

  // The name must match the file exactly, including case.
  r = xoExecutar("criarAtalho", "pirel", "pirelqbdz64");
  EXPECT_EQ(r.resumo, "Programa inválido: pirelqbdz64");
  // Now that a main program exists, the same call without a parameter makes the shortcut instead
  // of asking.
  r = xoExecutar("criarAtalho", "pirel");
  ASSERT_TRUE(r.ok) << r.resumo;
  const std::string alvo = xaTextoCaminho(sistema / "pirel/pirelQbdz64");
  EXPECT_EQ(r.resumo, "Atalho \"Pirel\" criado na área de trabalho (abre " + alvo + ").");
  const fs::path arquivo = desktop / "Pirel.desktop";
  contratante::AtalhoDesktop lido;
  // Parsing the written file checks its fields without tying the test to the layout of the text.
  ASSERT_TRUE(contratante::xlLerAtalho(xaLer(arquivo), lido));
  EXPECT_EQ(lido.comando, std::vector<std::string>{alvo});
  EXPECT_EQ(lido.pastaTrabalho, xaTextoCaminho(sistema / "pirel"));
  EXPECT_EQ(lido.icone, alvo);
  EXPECT_EQ(lido.comentario, "Sistemas Vantor - Pirel");
  // Owner, group and others must each have the execute bit.
  EXPECT_EQ(xnModo(arquivo) & 0111, 0111);

  // An existing shortcut is not overwritten at once: the result carries the question, the next
  // action and the chosen program.
  r = xoExecutar("criarAtalho", "pirel", "Setup");
  EXPECT_EQ(r.resumo, "Já existe o atalho \"Pirel\" na área de trabalho.");
  EXPECT_EQ(r.acaoSeguinte, "criarAtalhoSubstituir");
  EXPECT_EQ(r.pergunta,
            "Substituir pelo atalho que abre " + xaTextoCaminho(sistema / "pirel/Setup") + "?");
  EXPECT_EQ(r.parametro, "Setup");
  // Passes the returned id and parameter back, as the caller must, since the choice of Setup would
  // otherwise be lost.
  r = xoExecutar(r.acaoSeguinte, "pirel", r.parametro);
  EXPECT_TRUE(r.ok);
  ASSERT_TRUE(contratante::xlLerAtalho(xaLer(arquivo), lido));
  EXPECT_EQ(lido.comando, std::vector<std::string>{xaTextoCaminho(sistema / "pirel/Setup")});

  // Without a known desktop folder even the replacing action stops with a message.
  plataforma.pastas.clear();
  r = xoExecutar("criarAtalhoSubstituir", "pirel");
  EXPECT_EQ(r.resumo, "Atalho do Pirel: não encontrei a área de trabalho deste usuário.");
}

}  // namespace
}  // namespace vantor::testes
