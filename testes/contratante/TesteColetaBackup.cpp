/*
 * Checks how the files of a backup are chosen before they are zipped, for the three modalities:
 * madrugada takes ready-made zips from melvo, agora takes the live data files, and img takes the
 * images. Each test builds a system folder on disk, calls the collection through the fixture's
 * helper and compares the names, marks, label and warning it gives. Whether the application server
 * runs is decided by announcements queued in the platform double, and each is handed out once, so
 * a test must queue it again for a further call. The last test covers the diagnosis line, which
 * reports on the same folders.
 */
#include <algorithm>
#include <map>

#include "ContratanteTeste.h"
#include "contratante/BackupVantor.h"
#include "contratante/PastaSistema.h"
#include "contratante/ServicosVantor.h"

namespace vantor::testes {
namespace {

namespace fs = std::filesystem;

class TesteColetaBackup : public ContratanteTeste {
 protected:
  void SetUp() override {
    ContratanteTeste::SetUp();
    // Both systems are created, so a test can remove one of them and still have a folder that
    // holds the other.
    sistema = xoSistema("Apps", {"pirel", "ferlo"});
    std::string erro;
    ASSERT_TRUE(
        contratante::xlGuardarPastaSistema(*local, {sistema, "escolhida pelo cliente"}, erro));
  }
  // The date `dias` days before the double's "now", as YYYYMMDD.
  std::string xaDataAntes(int dias) {
    // Whole days of 86400 seconds are taken off and the local time zone decides the date. In UTC
    // the double's default "now" gives 20251211 for dias 1.
    const std::time_t t = static_cast<std::time_t>(plataforma.agora - dias * 86400);
    std::tm partes{};
    localtime_r(&t, &partes);
    char texto[16];
    std::strftime(texto, sizeof texto, "%Y%m%d", &partes);
    return texto;
  }
  bool xlColetar(const std::string& modalidade, ColetaBackup& coleta, std::string& erro,
                 std::vector<std::pair<int, std::string>>* relatos = nullptr) {
    // Stays empty unless the caller wants the reports, so most tests also show that collection
    // works without a progress function.
    std::function<void(int, const std::string&)> progresso;
    if (relatos != nullptr) {
      progresso = [relatos](int p, const std::string& t) { relatos->emplace_back(p, t); };
    }
    return xlColetarBackupContratante(&plataforma, "pirel", modalidade, *local, coleta, progresso,
                                      nullptr, erro);
  }
  static std::vector<std::string> xoNomes(const ColetaBackup& coleta) {
    std::vector<std::string> nomes;
    for (const ItemZip& i : coleta.itens) nomes.push_back(i.nomeNoZip);
    // A folder walk has no fixed order, so names are sorted before they are compared.
    std::sort(nomes.begin(), nomes.end());
    return nomes;
  }
  fs::path sistema;
};

TEST_F(TesteColetaBackup, NightBackupTakesTheNewestDateWithTheMainZip) {
  const std::string novo = xaDataAntes(1), velho = xaDataAntes(3);
  // The newest date has just the nodra zip. Without the main pirel zip it is not a full backup,
  // and the older date has to win.
  xArquivo(sistema / "melvo/2025/12" / ("nodra_arq_" + novo + ".zip"));  // no main zip
  xArquivo(sistema / "melvo/2025/12" / ("PIREL_ARQ_" + velho + ".ZIP"), "12345");
  xArquivo(sistema / "melvo/2025/12" / ("nodra_arq_" + velho + ".zip"));
  // It differs from the first pirel zip of that date in case and folder only. Both would land in
  // the zip under one name as far as case-blind systems go, so a single one may be taken.
  xArquivo(sistema / "melvo/copia" / ("pirel_arq_" + velho + ".zip"),
           "outro");  // same name, other case
  // None of the next three may count: extra text before the date, another system, and 31 February,
  // which is no date.
  xArquivo(sistema / "melvo/2025/12" / ("pirel_arq_x_" + velho + ".zip"));
  xArquivo(sistema / "melvo/2025/12" / ("ferlo_arq_" + novo + ".zip"));
  xArquivo(sistema / "melvo/2025/12/pirel_arq_20250231.zip");
  std::vector<std::pair<int, std::string>> relatos;
  ColetaBackup coleta;
  std::string erro;
  ASSERT_TRUE(xlColetar("madrugada", coleta, erro, &relatos)) << erro;
  // One pirel zip and one nodra zip, both of the older date.
  ASSERT_EQ(coleta.itens.size(), 2u);
  EXPECT_EQ(coleta.rotulo, "madrugada de " + contratante::xaDataBr(velho));
  EXPECT_EQ(coleta.aviso, "o backup da madrugada não roda desde " + contratante::xaDataBr(velho));
  // The night zips are finished files, so there is no need to check at the end whether the server
  // was opened meanwhile.
  EXPECT_FALSE(coleta.conferirNoFim);
  for (const ItemZip& item : coleta.itens) {
    EXPECT_TRUE(item.jaComprimido);
    // The zips go in by bare name, without the melvo subfolders they were found in.
    EXPECT_EQ(item.nomeNoZip.find('/'), std::string::npos);
  }
  EXPECT_EQ((std::vector<std::pair<int, std::string>>{{4, "Procurando o backup da madrugada"}}),
            relatos);
  EXPECT_NE(xaLog().find("backup pirel madrugada: pasta do sistema " + xaTextoCaminho(sistema)),
            std::string::npos);
}

TEST_F(TesteColetaBackup, NightBackupAgeWarningAndDatesAfter2038) {
  // A backup up to two days old passes without a warning; three days bring it.
  for (const auto& [dias, avisa] :
       std::vector<std::pair<int, bool>>{{0, false}, {2, false}, {3, true}}) {
    // The folder is emptied on each pass, otherwise the file of day 0 would stay the newest and
    // hide the older ones.
    fs::remove_all(sistema / "melvo");
    xArquivo(sistema / "melvo" / ("pirel_arq_" + xaDataAntes(dias) + ".zip"));
    ColetaBackup coleta;
    std::string erro;
    ASSERT_TRUE(xlColetar("madrugada", coleta, erro)) << erro;
    EXPECT_EQ(!coleta.aviso.empty(), avisa) << dias;
  }
  plataforma.agora = contratante::xnData("20400102");
  // Makes sure that "now" is beyond what a signed 32-bit time can hold, or the rest of the test
  // would prove nothing.
  ASSERT_GT(plataforma.agora, 2147483647LL);
  fs::remove_all(sistema / "melvo");
  xArquivo(sistema / "melvo/2040/01/pirel_arq_20400101.zip");
  ColetaBackup coleta;
  std::string erro;
  ASSERT_TRUE(xlColetar("madrugada", coleta, erro)) << erro;
  EXPECT_EQ(coleta.rotulo, "madrugada de 01/01/2040");
  EXPECT_TRUE(coleta.aviso.empty());
}

TEST_F(TesteColetaBackup, NightBackupFailures) {
  ColetaBackup coleta;
  std::string erro;
  EXPECT_FALSE(xlColetar("madrugada", coleta, erro));
  EXPECT_EQ(erro,
            "Não encontrei a pasta dos backups da madrugada: " + xaTextoCaminho(sistema / "melvo"));
  // The folder exists now but holds no main zip, which gives a different message from the missing
  // folder above.
  xArquivo(sistema / "melvo/2025/12/pirel_tov_20251211.zip");
  EXPECT_FALSE(xlColetar("madrugada", coleta, erro));
  EXPECT_EQ(erro, "Nenhum backup da madrugada do Pirel encontrado em " +
                      xaTextoCaminho(sistema / "melvo"));
  // Permissions do not stop root from reading, so this part is left out for that user.
  if (::geteuid() != 0) {
    fs::create_directories(sistema / "melvo/fechada");
    fs::permissions(sistema / "melvo/fechada", fs::perms::none);
    // One unreadable subfolder fails the whole search, since a newer backup might be in it. The
    // message must begin with the melvo folder; the system's own reason follows in the parentheses
    // and is not compared.
    EXPECT_FALSE(xlColetar("madrugada", coleta, erro));
    EXPECT_EQ(
        erro.rfind("não foi possível ler a pasta " + xaTextoCaminho(sistema / "melvo") + " (", 0),
        0u)
        << erro;
  }
}

TEST_F(TesteColetaBackup, DataFilesAreCollectedWithTheirFolderNames) {
  // The arq folder is read at its own level, so sub is ignored, while tov is walked in depth.
  // Files ending in .zip or .tar.gz are left out of arq whatever the case, yet c.bz2 is taken.
  xArquivo(sistema / "pirel/arq/a.dat", "aaa");
  xArquivo(sistema / "pirel/arq/velho.ZIP");
  xArquivo(sistema / "pirel/arq/b.tar.gz");
  xArquivo(sistema / "pirel/arq/c.bz2");
  xArquivo(sistema / "pirel/arq/sub/ignorado.dat");
  xArquivo(sistema / "pirel/tov/2024/x.dat");
  // On Linux a backslash is an ordinary character in a file name, so it must reach the zip name
  // unchanged.
  xArquivo(sistema / "pirel/tov/bar\\ra.dat");
  xArquivo(sistema / "nodra/arq/n.dat");
  xArquivo(pasta / "fora.dat");
  fs::create_symlink(pasta / "fora.dat", sistema / "pirel/tov/ligado.dat");
  // Following this link would bring fora.dat and whatever else lies in the test folder into the
  // backup.
  fs::create_directory_symlink(pasta, sistema / "pirel/tov/laco");
  std::vector<std::pair<int, std::string>> relatos;
  ColetaBackup coleta;
  std::string erro;
  ASSERT_TRUE(xlColetar("agora", coleta, erro, &relatos)) << erro;
  EXPECT_EQ(xoNomes(coleta),
            (std::vector<std::string>{"nodra/arq/n.dat", "pirel/arq/a.dat", "pirel/arq/c.bz2",
                                      "pirel/tov/2024/x.dat", "pirel/tov/bar\\ra.dat"}));
  EXPECT_EQ(coleta.rotulo, "agora");
  // In this modality even c.bz2 is not marked as already compressed.
  for (const ItemZip& item : coleta.itens) EXPECT_FALSE(item.jaComprimido);
  EXPECT_EQ(relatos.front(), (std::pair<int, std::string>{
                                 3, "Verificando se o servidor de aplicações está parado"}));

  // The check after the zip: a server that announced itself in the meantime fails it.
  ASSERT_TRUE(coleta.conferirNoFim);
  std::string erroFim;
  // Nothing is queued at this point, so the new listen hears no server and the check passes.
  EXPECT_TRUE(coleta.conferirNoFim(erroFim));
  plataforma.anuncios = {{"Sistemas VANTOR", "192.168.0.30"}};
  EXPECT_FALSE(coleta.conferirNoFim(erroFim));
  EXPECT_EQ(erroFim,
            "O servidor de aplicações foi aberto durante o backup (192.168.0.30). Feche o "
            "Pirel e o quorvane e tente novamente.");
}

TEST_F(TesteColetaBackup, LinkedFoldersAreNotWalked) {
  // Data, recursive data and images folders that are links to a folder
  // outside the system folder: nothing of it is collected.
  xArquivo(pasta / "fora/segredo.dat");
  xArquivo(pasta / "fora/2024/foto.jpg");
  xArquivo(sistema / "nodra/arq/n.dat");
  fs::create_directory_symlink(pasta / "fora", sistema / "pirel/arq");
  fs::create_directory_symlink(pasta / "fora", sistema / "pirel/tov");
  fs::create_directory_symlink(pasta / "fora", sistema / "pirel/img");
  ColetaBackup coleta;
  std::string erro;
  ASSERT_TRUE(xlColetar("agora", coleta, erro)) << erro;
  // The links are skipped and the collection goes on with what is left; the log is where each
  // skipped folder is named.
  EXPECT_EQ(xoNomes(coleta), std::vector<std::string>{"nodra/arq/n.dat"});
  for (const char* ligada : {"pirel/arq", "pirel/tov"}) {
    EXPECT_NE(xaLog().find(xaTextoCaminho(sistema / ligada) + " é um link simbólico"),
              std::string::npos)
        << ligada;
  }
  ColetaBackup imagens;
  // The images modality has this single folder, so a link there leaves nothing to collect and the
  // call fails.
  EXPECT_FALSE(xlColetar("img", imagens, erro));
  EXPECT_TRUE(imagens.itens.empty());
  EXPECT_NE(xaLog().find(xaTextoCaminho(sistema / "pirel/img") + " é um link simbólico"),
            std::string::npos);

  // A linked folder on the way down is caught the same way.
  fs::remove(sistema / "pirel/arq");
  // fs::remove takes a folder only when it is empty, so the file goes first, then arq, then nodra.
  fs::remove(sistema / "nodra/arq/n.dat");
  fs::remove(sistema / "nodra/arq");
  fs::remove(sistema / "nodra");
  fs::create_directory_symlink(pasta / "fora", sistema / "nodra");
  // Here arq is a real folder, but the way to it leads through the link nodra. Checking just the
  // last folder of the path would let n2.dat in.
  xArquivo(pasta / "fora/arq/n2.dat");
  xArquivo(sistema / "pirel/arq/a.dat");
  ColetaBackup outra;
  ASSERT_TRUE(xlColetar("agora", outra, erro)) << erro;
  EXPECT_EQ(xoNomes(outra), std::vector<std::string>{"pirel/arq/a.dat"});
}

TEST_F(TesteColetaBackup, DataCollectionRefusedWhileTheServerRuns) {
  xArquivo(sistema / "pirel/arq/a.dat");
  plataforma.anuncios = {{"Sistemas VANTOR", "192.168.0.30"}};
  ColetaBackup coleta;
  std::string erro;
  EXPECT_FALSE(xlColetar("agora", coleta, erro));
  EXPECT_EQ(erro,
            "O servidor de aplicações está em execução (192.168.0.30). Feche o Pirel em todos os "
            "computadores e o servidor de aplicações (quorvane) para fazer o backup agora.");
  EXPECT_TRUE(coleta.itens.empty());

  // The first call used up the queued announcement, so the next one gets past the server check and
  // fails for the missing files instead.
  fs::remove_all(sistema / "pirel/arq");
  EXPECT_FALSE(xlColetar("agora", coleta, erro));
  EXPECT_EQ(erro, "Nenhum arquivo encontrado nas pastas do Pirel em " + xaTextoCaminho(sistema));
}

TEST_F(TesteColetaBackup, CollectionCapAndCancellation) {
  ColetaBackup coleta;
  std::string erro;
  xArquivo(sistema / "pirel/arq/a.dat");
  std::atomic<bool> cancelar{true};
  // These calls go straight to the collecting step, without the entry point and its listen for a
  // server.
  EXPECT_FALSE(
      contratante::xlColetarAgora(catalogo, sistema, "pirel", {}, coleta, &cancelar, erro));
  EXPECT_EQ(erro, "backup cancelado");
  // The items already in the list count towards the cap. A full list has no room for a.dat, while
  // one place less takes it and ends exactly at the cap.
  coleta.itens.resize(contratante::kMaximoItensColeta);
  EXPECT_FALSE(contratante::xlColetarAgora(catalogo, sistema, "pirel", {}, coleta, nullptr, erro));
  EXPECT_EQ(erro, "arquivos demais em " + xaTextoCaminho(sistema / "pirel/arq"));
  coleta.itens.resize(contratante::kMaximoItensColeta - 1);
  EXPECT_TRUE(contratante::xlColetarAgora(catalogo, sistema, "pirel", {}, coleta, nullptr, erro))
      << erro;
}

TEST_F(TesteColetaBackup, ImagesAreMarkedByFormat) {
  ColetaBackup coleta;
  std::string erro;
  EXPECT_FALSE(xlColetar("img", coleta, erro));
  EXPECT_EQ(erro,
            "Não encontrei a pasta de imagens do Pirel: " + xaTextoCaminho(sistema / "pirel/img"));
  // An empty subfolder does not count as content, so the folder is reported as empty and not as
  // missing.
  fs::create_directories(sistema / "pirel/img/vazia");
  EXPECT_FALSE(xlColetar("img", coleta, erro));
  EXPECT_EQ(erro, "A pasta de imagens do Pirel está vazia (" +
                      xaTextoCaminho(sistema / "pirel/img") + ").");
  xArquivo(sistema / "pirel/img/2024/foto.JPG");
  xArquivo(sistema / "pirel/img/mapa.bmp");
  ASSERT_TRUE(xlColetar("img", coleta, erro)) << erro;
  EXPECT_EQ(coleta.rotulo, "imagens");
  EXPECT_FALSE(coleta.conferirNoFim);
  std::map<std::string, bool> marcados;
  for (const ItemZip& i : coleta.itens) marcados[i.nomeNoZip] = i.jaComprimido;
  // The mark follows the extension in any case: JPG is compressed already, bmp is not and gains
  // from being compressed in the zip.
  EXPECT_EQ(marcados, (std::map<std::string, bool>{{"pirel/img/2024/foto.JPG", true},
                                                   {"pirel/img/mapa.bmp", false}}));
}

TEST_F(TesteColetaBackup, EntryPointRefusals) {
  ColetaBackup coleta;
  std::string erro;
  // Modality ids are compared with their exact case, and the refused one is repeated in the
  // message.
  for (const char* m : {"Madrugada", "IMG", ""}) {
    EXPECT_FALSE(xlColetar(m, coleta, erro));
    EXPECT_EQ(erro, std::string("modalidade de backup desconhecida: ") + m);
  }
  // With ferlo still there the stored folder remains valid, so the error concerns Pirel alone.
  fs::remove_all(sistema / "pirel");
  EXPECT_FALSE(xlColetar("agora", coleta, erro));
  EXPECT_EQ(erro, "O Pirel não está nesta pasta (" + xaTextoCaminho(sistema / "pirel") + ").");
  // A null platform gives an error text and is not used.
  EXPECT_FALSE(
      xlColetarBackupContratante(nullptr, "pirel", "agora", *local, coleta, {}, nullptr, erro));
  EXPECT_EQ(erro, "serviços dos sistemas não iniciados");
}

TEST_F(TesteColetaBackup, DiagnosisLine) {
  std::string linha;
  const std::string inicio = "pasta do sistema " + xaTextoCaminho(sistema);
  // A missing night backup is a warning and not a failure, because the other two modalities still
  // work.
  EXPECT_EQ(xoConferirBackupContratante(&plataforma, "pirel", *local, nullptr, linha),
            SituacaoItem::AVISO);
  EXPECT_EQ(linha, inicio + "; madrugada: Não encontrei a pasta dos backups da madrugada: " +
                       xaTextoCaminho(sistema / "melvo") +
                       " (os backups agora e imagens continuam possíveis)");
  const std::string data = xaDataAntes(1);
  xArquivo(sistema / "melvo" / ("pirel_arq_" + data + ".zip"));
  xArquivo(sistema / "melvo" / ("nodra_arq_" + data + ".zip"));
  EXPECT_EQ(xoConferirBackupContratante(&plataforma, "pirel", *local, nullptr, linha),
            SituacaoItem::OK);
  EXPECT_EQ(linha, inicio + "; madrugada de " + contratante::xaDataBr(data) + " (2 arquivos)");
  fs::remove_all(sistema / "ferlo");
  // One system missing from a folder that holds the other is a warning. With pirel gone too,
  // nothing is left there and the result becomes a failure.
  EXPECT_EQ(xoConferirBackupContratante(&plataforma, "ferlo", *local, nullptr, linha),
            SituacaoItem::AVISO);
  EXPECT_EQ(linha, "o Ferlo não está na pasta do sistema " + xaTextoCaminho(sistema));
  fs::remove_all(sistema / "pirel");
  EXPECT_EQ(xoConferirBackupContratante(&plataforma, "pirel", *local, nullptr, linha),
            SituacaoItem::FALHA);
}

}  // namespace
}  // namespace vantor::testes
