// The backup run with the collection of the maker's systems, end to end
// against the local support server's tus endpoint: each modality's zip holds
// the collected files under their names, and a server that announces itself
// while "agora" is zipped fails the run and leaves nothing sent.

#include <zip.h>

#include <map>

#include "ContratanteTeste.h"
#include "backup/ConferenciaBackup.h"
#include "backup/EnvioTus.h"
#include "backup/ExecutorBackup.h"
#include "base/Catalogo.h"
#include "base/RespostaAtivacao.h"
#include "contratante/BackupVantor.h"
#include "contratante/PastaSistema.h"
#include "contratante/ServicosVantor.h"
#include "testes/backup/TemposBackupCurtos.h"
#include "testes/comum/ServidorTeste.h"

namespace vantor::testes {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// Entry name → content of every file in a zip.
std::map<std::string, std::string> xoConteudoZip(const std::string& arquivo) {
  // An archive that cannot be opened gives an empty map, which then differs from the expected
  // content in the caller's comparison.
  std::map<std::string, std::string> conteudo;
  int erro = 0;
  zip_t* zip = zip_open(arquivo.c_str(), ZIP_RDONLY, &erro);
  if (zip == nullptr) return conteudo;
  for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
    zip_stat_t info;
    zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &info);
    // Sized from the uncompressed length, so a single read can fill it. An entry that will not
    // open still goes into the map, as zero bytes of that length, and the comparison then shows
    // its name.
    std::string bytes(static_cast<std::size_t>(info.size), '\0');
    zip_file_t* entrada = zip_fopen_index(zip, static_cast<zip_uint64_t>(i), 0);
    if (entrada != nullptr) {
      zip_fread(entrada, bytes.data(), info.size);
      zip_fclose(entrada);
    }
    conteudo[info.name] = bytes;
  }
  // Closes without writing back: the archive belongs to the server and was only read.
  zip_discard(zip);
  return conteudo;
}

// Runs the collector and the executor together against a local tus server. SetUp stores the
// activation and the system folder in the local configuration and puts the server's address in the
// factory settings; xoExecutar then builds an executor from these for each run, so they must be in
// place before the first call.
class BackupDoSistema : public ContratanteTeste {
 protected:
  void SetUp() override {
    // The third field lists the modalities, separated by a bar, each as id and label around a
    // colon. The tests ask for them by the id.
    catalogo = Catalogo({{"pirel", "Pirel", "madrugada:Madrugada|agora:Agora|img:Imagens"}});
    ContratanteTeste::SetUp();
    ASSERT_TRUE(servidor.xlAtivo()) << servidor.xaErro();
    RespostaAtivacao ativacao;
    ativacao.token = std::string(64, 'c');
    ativacao.clienteId = 9;
    ativacao.nomeCliente = "Loja";
    ativacao.senhaZip = "senha-zip";
    std::string erro;
    ASSERT_TRUE(local->xlGravarAtivacao(ativacao, erro)) << erro;
    sistema = xoSistema("Apps", {"pirel"});
    ASSERT_TRUE(
        contratante::xlGuardarPastaSistema(*local, {sistema, "escolhida pelo cliente"}, erro))
        << erro;
    ASSERT_TRUE(servidor.xoComando({{"cmd", "tus_configurar"}, {"situacao_automatica", true}})["ok"]
                    .get<bool>());
    fabrica.urlServidor = servidor.xaUrl();
  }
  void TearDown() override { ContratanteTeste::TearDown(); }
  ResultadoBackup xoExecutar(std::int64_t pedidoId, const std::string& modalidade,
                             const ProgressoBackup& progresso = {}) {
    // The parameters `sistema` and `progresso` hide the fixture's folder and the outer callback,
    // so what is forwarded is the system's id and the callback the executor supplies. Only the
    // platform comes from the fixture.
    const ColetorBackup coletor = [this](const std::string& sistema, const std::string& modalidade,
                                         ConfiguracaoLocal& l, ColetaBackup& coleta,
                                         const ProgressoBackup& progresso,
                                         const std::atomic<bool>* cancelar, std::string& erro) {
      return xlColetarBackupContratante(&plataforma, sistema, modalidade, l, coleta, progresso,
                                        cancelar, erro);
    };
    ExecutorBackup executor(fabrica, *local, pasta / "temp", coletor, xlEspacoLivre,
                            testes::xoTemposBackupCurtos(), xoRelogioSistema());
    // The system is "pirel" whatever the modality, and the cancel flag is null, so no run here can
    // be cancelled from outside.
    return executor.xoExecutar({pedidoId, "pirel", modalidade}, progresso, nullptr);
  }

  // gtest builds a new fixture for each test, so the failure test can demand an empty list of
  // uploads.
  ServidorTeste servidor;
  ConfigFabrica fabrica;
  fs::path sistema;
};

// One folder tree serves all three runs, so each must also leave out what belongs to the other
// two. The request names only "pirel", yet the files of "nodra" are expected in "madrugada" and
// "agora" as well.
TEST_F(BackupDoSistema, CadaModalidadeChegaComOsArquivosColetados) {
  // Taken from the platform's time and not the real clock, in local time, so that the dated names
  // agree with the day the collector is given.
  const std::string hoje = [&] {
    const std::time_t t = static_cast<std::time_t>(plataforma.agora);
    std::tm partes{};
    localtime_r(&t, &partes);
    char texto[16];
    std::strftime(texto, sizeof texto, "%Y%m%d", &partes);
    return std::string(texto);
  }();
  xArquivo(sistema / "melvo/2025/12" / ("pirel_arq_" + hoje + ".zip"), "zip da madrugada");
  xArquivo(sistema / "melvo/2025/12" / ("nodra_arq_" + hoje + ".zip"), "nodra da madrugada");
  xArquivo(sistema / "pirel/arq/a.dat", std::string(70000, 'a'));
  xArquivo(sistema / "nodra/arq/n.dat", "nodra");
  xArquivo(sistema / "pirel/img/2024/foto.jpg", "jpeg");

  // "madrugada" stores bare file names, while "agora" and "img" keep the path from the system
  // folder.
  const struct {
    std::string modalidade;
    std::map<std::string, std::string> conteudo;
  } casos[] = {
      {"madrugada",
       {{"pirel_arq_" + hoje + ".zip", "zip da madrugada"},
        {"nodra_arq_" + hoje + ".zip", "nodra da madrugada"}}},
      {"agora", {{"pirel/arq/a.dat", std::string(70000, 'a')}, {"nodra/arq/n.dat", "nodra"}}},
      {"img", {{"pirel/img/2024/foto.jpg", "jpeg"}}},
  };
  // The runs get 301, 302 and 303, so the id in the metadata ties an upload to its own run.
  std::int64_t pedidoId = 300;
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.modalidade);
    const ResultadoBackup r = xoExecutar(++pedidoId, caso.modalidade);
    ASSERT_TRUE(r.conferido) << r.mensagem;
    // Kept as a copy, since `ultimo` refers into it and the reply itself is a temporary. The list
    // grows with each run, so the newest upload is at the back.
    const json uploads = servidor.xoComando({{"cmd", "tus_estado"}})["uploads"];
    ASSERT_FALSE(uploads.empty());
    const json& ultimo = uploads.back();
    EXPECT_EQ(ultimo["metadados"]["pedidoId"], std::to_string(pedidoId));
    EXPECT_EQ(ultimo["sha256"], r.sha256);
    EXPECT_EQ(xoConteudoZip(ultimo["arquivo"].get<std::string>()), caso.conteudo);
  }
}

TEST_F(BackupDoSistema, ServidorQueAbreDuranteOBackupAgoraOFazFalhar) {
  xArquivo(sistema / "pirel/arq/a.dat", "dados");
  // The server announces itself once the zip is under way.
  bool anunciado = false;
  // The announcement has to come late: a server present from the start would not have been opened
  // during the backup, as the expected message says.
  const ResultadoBackup r = xoExecutar(401, "agora", [&](int percentual, const std::string&) {
    if (percentual >= 10 && !anunciado) {
      anunciado = true;
      plataforma.anuncios = {{"Sistemas VANTOR", "192.168.0.30"}};
    }
  });
  // Shows that the progress did reach 10, so the failure below can be put down to the
  // announcement.
  EXPECT_TRUE(anunciado);
  EXPECT_FALSE(r.conferido);
  EXPECT_FALSE(r.enviado);
  EXPECT_NE(r.mensagem.find("O servidor de aplicações foi aberto durante o backup (192.168.0.30)"),
            std::string::npos)
      << r.mensagem;
  EXPECT_TRUE(servidor.xoComando({{"cmd", "tus_estado"}})["uploads"].empty());
}

}  // namespace
}  // namespace vantor::testes
