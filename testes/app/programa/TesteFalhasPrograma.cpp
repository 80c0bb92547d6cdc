// The whole program through faults around a backup: the server restarted in
// the middle of the upload, and the program killed with SIGKILL during it and
// started again. Each case checks what the server holds afterwards, not only
// that nothing failed; a failing case leaves a picture of the display and the
// program's log in the build folder (capturas/).

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <fstream>
#include <random>
#include <sstream>

#include "base/Catalogo.h"
#include "base/Configuracao.h"
#include "testes/app/programa/ProgramaTeste.h"
#include "testes/app/programa/TextosWs.h"
#include "testes/comum/ServidorTeste.h"
#include "testes/comum/gui/CapturaTela.h"
#include "testes/comum/gui/EsperaGui.h"

namespace vantor::testes {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using std::chrono::seconds;

std::string xaLer(const fs::path& caminho) {
  std::ifstream arquivo(caminho, std::ios::binary);
  std::stringstream texto;
  texto << arquivo.rdbuf();
  return texto.str();
}

class ProgramaFalhas : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(programa.xlPronto());
    ASSERT_TRUE(servidor.xlAtivo()) << servidor.xaErro();
    std::string erro;
    ASSERT_TRUE(programa.xlAtivar(erro)) << erro;
  }

  // A failing case leaves the display, the program's log and what it sent
  // on the WebSocket behind.
  void TearDown() override {
    if (!HasFailure()) return;
    const std::string nome =
        std::string("falhas-") + testing::UnitTest::GetInstance()->current_test_info()->name();
    xaSalvarCaptura(nome);
    std::ofstream(xaPastaCapturas() + "/" + nome + "-log.txt", std::ios::binary)
        << programa.xaLog();
    std::ofstream mensagens(xaPastaCapturas() + "/" + nome + "-mensagens.txt");
    for (const TextoWs& t : xoTextosWs(servidor)) {
      mensagens << t.conexao << " " << t.mensagem.dump() << "\n";
    }
  }

  std::vector<TextoWs> xoDoTipo(const std::string& tipo) { return xoTextosWs(servidor, tipo); }
  // Waits (pumping the toolkit) until the client has sent `vezes` texts of
  // that type; the last of them (null on time-out).
  TextoWs xoEsperarTipo(const std::string& tipo, std::size_t vezes = 1,
                        std::chrono::milliseconds limite = seconds(90)) {
    TextoWs achado;
    xlEsperarAte(
        [&] {
          const auto lista = xoDoTipo(tipo);
          if (lista.size() < vezes) return false;
          achado = lista[vezes - 1];
          return true;
        },
        limite);
    return achado;
  }
  bool xlEnviar(const json& mensagem) { return servidor.xlEnviarAoCliente(mensagem); }
  int xnConexoesAbertas() {
    return servidor.xoComando({{"cmd", "ws_estado"}}).value("abertas", -1);
  }

  // tus requests of that method, oldest first.
  std::vector<json> xoTus(const std::string& metodo) {
    std::vector<json> lista;
    for (const json& r : servidor.xoRecebidos()) {
      if (r.value("tus", false) && r.value("metodo", "") == metodo) lista.push_back(r);
    }
    return lista;
  }

  void xEncerrar(pid_t pid) {
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    int status = 0;
    ASSERT_TRUE(programa.xlEsperarFim(pid, status)) << programa.xaLog();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  }

  ProgramaTeste programa;
  ServidorTeste servidor{ServidorTeste::Certificado::Confiavel, SUPORTE_PORTA_PROGRAMA_TESTE};
};

// ---------------------------------------------------------------------------
// Backups of the Pirel system's night backup: a system folder with the
// system's folders and one night zip of today, stored in suporte.ini.

class BackupPrograma : public ProgramaFalhas {
 protected:
  void SetUp() override {
    ProgramaFalhas::SetUp();
    if (HasFatalFailure()) return;
    const fs::path sistema = programa.pasta / "Apps";
    fs::create_directories(sistema / "nodra");
    fs::create_directories(sistema / "pirel");
    fs::create_directories(sistema / "melvo" / "2026");
    char hoje[16];
    const std::time_t agora = std::time(nullptr);
    std::tm partes{};
    localtime_r(&agora, &partes);
    std::strftime(hoje, sizeof hoje, "%Y%m%d", &partes);
    nomeNoturno = std::string("pirel_arq_") + hoje + ".zip";
    // Bytes that do not compress, more than two tus chunks of 5 MiB.
    std::mt19937 gerador(43);
    conteudo.resize(12 * 1024 * 1024 + 4321);
    for (char& c : conteudo) c = static_cast<char>(gerador() & 0xFF);
    std::ofstream(sistema / "melvo" / "2026" / nomeNoturno, std::ios::binary) << conteudo;

    ConfiguracaoLocal config(programa.pastaDados / "suporte.ini", xoCatalogoCompilado());
    std::string erro;
    ASSERT_TRUE(config.xlCarregar(erro)) << erro;
    ASSERT_TRUE(config.xlGravarValorContratante("pastaSistema", sistema.string(), erro)) << erro;
    ASSERT_TRUE(
        config.xlGravarValorContratante("origemPastaSistema", "escolhida pelo cliente", erro))
        << erro;
    ASSERT_TRUE(servidor.xoComando({{"cmd", "tus_configurar"}, {"situacao_automatica", true}})
                    .value("ok", false));
    pastaTemporaria = programa.pasta / "cache" / "SuporteVantor";
  }

  static json xoGerar(std::int64_t pedidoId) {
    return {{"tipo", "gerarBackup"},
            {"pedidoId", pedidoId},
            {"sistema", "pirel"},
            {"modalidade", "madrugada"}};
  }
  bool xlFalhasTus(const json& falhas) {
    return servidor.xoComando({{"cmd", "tus_falhas"}, {"falhas", falhas}}).value("ok", false);
  }
  // The program started hidden, logged in on its `n`-th connection.
  pid_t xnIniciarConectado(std::size_t n) {
    const pid_t pid = programa.xnIniciar({"--bandeja"});
    EXPECT_GT(pid, 0);
    EXPECT_FALSE(xoEsperarTipo("autenticarCliente", n).mensagem.is_null()) << programa.xaLog();
    return pid;
  }
  // The backup's upload of that request, as the server holds it.
  json xoUpload(std::int64_t pedidoId) {
    const json estado = servidor.xoComando({{"cmd", "tus_estado"}});
    for (const json& u : estado.value("uploads", json::array())) {
      if (u["metadados"].value("pedidoId", "") == std::to_string(pedidoId)) return u;
    }
    return nullptr;
  }
  static std::string xaConferido(std::int64_t pedidoId) {
    return "backup pirel pedido " + std::to_string(pedidoId) + ": conferido pelo servidor";
  }

  std::string nomeNoturno;
  std::string conteudo;
  fs::path pastaTemporaria;
};

// The server goes away while the zip is being uploaded (every connection
// dropped, connections refused for a few seconds) and comes back with what
// it stored: the upload goes on from the offset the server reports, the file
// arrives byte for byte and the server's check confirms it.
TEST_F(BackupPrograma, ServidorReiniciadoNoEnvioRetomaDoOffsetEConfere) {
  // The first chunk is stored only in part (an offset that is no chunk
  // boundary); the second hangs until the restart cuts it.
  ASSERT_TRUE(xlFalhasTus(json::array(
      {{{"metodo", "PATCH"}, {"parcial", 3000000}}, {{"metodo", "PATCH"}, {"atraso", 120}}})));
  const pid_t pid = xnIniciarConectado(1);
  ASSERT_TRUE(xlEnviar(xoGerar(501)));
  ASSERT_TRUE(xlEsperarAte([&] { return xoTus("PATCH").size() >= 2; }, seconds(90)))
      << programa.xaLog();
  const std::size_t headsAntes = xoTus("HEAD").size();
  ASSERT_TRUE(servidor.xoComando({{"cmd", "reiniciar"}, {"segundos", 3}}).value("ok", false));

  ASSERT_TRUE(programa.xlEsperarNoLog(xaConferido(501), seconds(120))) << programa.xaLog();
  const json upload = xoUpload(501);
  ASSERT_FALSE(upload.is_null());
  EXPECT_EQ(upload["offset"], upload["comprimento"]);
  EXPECT_EQ(upload["sha256"], upload["metadados"]["sha256"]);
  EXPECT_EQ(xoTus("POST").size(), 1u) << "the upload was started again instead of resumed";
  // After the restart the client asked for the offset and went on from the
  // 3,000,000 bytes the server held.
  const auto heads = xoTus("HEAD");
  ASSERT_GT(heads.size(), headsAntes);
  const auto patches = xoTus("PATCH");
  ASSERT_GE(patches.size(), 3u);
  EXPECT_EQ(xaCabecalho(patches[1], "Upload-Offset"), "3000000");
  EXPECT_EQ(xaCabecalho(patches[2], "Upload-Offset"), "3000000");
  EXPECT_TRUE(xoDoTipo("erroBackup").empty());
  // The WebSocket came back too.
  EXPECT_TRUE(xlEsperarAte([&] { return xnConexoesAbertas() == 1; }, seconds(60)));
  EXPECT_TRUE(xlEsperarAte(
      [&] { return programa.xnNoLog("WebSocket: autenticado como cliente 7") >= 2; }, seconds(60)));
  xEncerrar(pid);
}

// SIGKILL in the middle of an upload: the started copy finds the zip of the
// dead one in its temporary folder and clears it; suporte.ini is the same
// byte for byte; a new backup goes through.
TEST_F(BackupPrograma, MortoNoBackupRecomecaLimpoEFazOutro) {
  ASSERT_TRUE(xlFalhasTus(json::array({{{"metodo", "PATCH"}, {"atraso", 120}}})));
  const pid_t primeiro = xnIniciarConectado(1);
  ASSERT_TRUE(xlEnviar(xoGerar(601)));
  ASSERT_TRUE(xlEsperarAte([&] { return !xoTus("PATCH").empty(); }, seconds(90)))
      << programa.xaLog();
  // The run's work folder holds its final zip while the upload runs.
  std::vector<fs::path> deixados;
  for (const auto& entrada : fs::recursive_directory_iterator(pastaTemporaria)) {
    if (entrada.is_regular_file()) deixados.push_back(entrada.path());
  }
  ASSERT_EQ(deixados.size(), 1u);
  EXPECT_EQ(deixados[0].parent_path().parent_path(), pastaTemporaria / "backup");
  EXPECT_EQ(deixados[0].extension(), ".zip");
  const std::string ini = xaLer(programa.pastaDados / "suporte.ini");

  ASSERT_EQ(kill(primeiro, SIGKILL), 0);
  int status = 0;
  ASSERT_TRUE(programa.xlEsperarFim(primeiro, status));
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

  const pid_t segundo = xnIniciarConectado(2);
  ASSERT_FALSE(HasFailure());
  // The temporary folder is there again, owner-only and empty.
  struct stat info {};
  ASSERT_EQ(lstat(pastaTemporaria.c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  EXPECT_EQ(info.st_uid, geteuid());
  EXPECT_TRUE(fs::is_empty(pastaTemporaria));
  // suporte.ini unchanged, and no half-written file next to it (besides it
  // only the logs and the one-copy lock, which the new copy took over).
  EXPECT_EQ(xaLer(programa.pastaDados / "suporte.ini"), ini);
  for (const auto& entrada : fs::directory_iterator(programa.pastaDados)) {
    const std::string nome = entrada.path().filename().string();
    EXPECT_TRUE(nome == "suporte.ini" || nome == "log.txt" || nome == "log.anterior.txt" ||
                nome.rfind("SuporteVantor-", 0) == 0)
        << nome;
  }

  // Usable again: the next backup is uploaded, confirmed and leaves nothing.
  ASSERT_TRUE(xlEnviar(xoGerar(602)));
  ASSERT_TRUE(programa.xlEsperarNoLog(xaConferido(602), seconds(120))) << programa.xaLog();
  const json upload = xoUpload(602);
  ASSERT_FALSE(upload.is_null());
  EXPECT_EQ(upload["offset"], upload["comprimento"]);
  EXPECT_EQ(upload["sha256"], upload["metadados"]["sha256"]);
  EXPECT_TRUE(xoDoTipo("erroBackup").empty());
  for (const auto& entrada : fs::recursive_directory_iterator(pastaTemporaria)) {
    EXPECT_FALSE(entrada.is_regular_file()) << entrada.path();
  }
  xEncerrar(segundo);
}

}  // namespace
}  // namespace vantor::testes
