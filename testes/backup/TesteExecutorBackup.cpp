/*
 * Runs backup requests from start to end against a test server and checks what reaches it, what
 * the result says and what stays on disk. The fixture writes the configuration, builds a new
 * executor for each run and records its progress steps. Tests steer a run through the collector,
 * the free-space query, the cancel flag or the progress hook, which can act at an exact stage. A
 * run goes through validation, export or collection, compaction, a test of the zip, hashing,
 * upload and the wait for the server's check. Where the tests look at informarFalha, it is true
 * for failures before the upload is complete and false afterwards.
 */
#include "backup/ExecutorBackup.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <zip.h>

#include <atomic>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "backup/EnvioTus.h"
#include "base/Arquivos.h"
#include "base/Catalogo.h"
#include "base/Cripto.h"
#include "base/Tempo.h"
#include "base/Texto.h"
#include "base/Validacao.h"
#include "testes/backup/AmbienteBackup.h"
#include "testes/backup/ProcessoFalso.h"
#include "testes/backup/TemposBackupCurtos.h"
#include "testes/comum/ServidorTeste.h"

extern char** environ;

namespace vantor {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using testes::ServidorTeste;

// Every entry of a zip: name → bytes; empty when it cannot be read.
std::map<std::string, std::string> xoEntradasZip(const fs::path& arquivo) {
  // The size from the entry's stat sets the buffer length before the read, so binary contents with
  // zero bytes come back whole. An entry that cannot be opened is left out of the map, which then
  // no longer equals the expected one.
  std::map<std::string, std::string> entradas;
  int codigo = 0;
  zip_t* zip = zip_open(arquivo.c_str(), ZIP_RDONLY, &codigo);
  if (zip == nullptr) return entradas;
  for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(zip, i, 0, &st);
    std::string bytes(st.size, '\0');
    zip_file_t* f = zip_fopen_index(zip, i, 0);
    if (f == nullptr) continue;
    zip_fread(f, bytes.data(), st.size);
    zip_fclose(f);
    entradas[st.name] = bytes;
  }
  // zip_discard closes the archive without writing anything back, which fits a file opened
  // read-only.
  zip_discard(zip);
  return entradas;
}

using testes::ProcessoFalso;

// The server and the settings are members, so each test gets its own. SetUp needs the server
// running before it can copy its address into fabrica, and the executor reads that address through
// the reference it is given.
class ExecutorBackupTeste : public testes::AmbienteBackup {
 protected:
  // Kept as a member, not a constant, because a test may shorten a limit before it calls
  // xoExecutar, which hands the current values to the executor.
  TemposBackup tempos = testes::xoTemposBackupCurtos(testes::xoConferenciaLonga());
  void SetUp() override {
    AmbienteBackup::SetUp();
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no backup is tried without
    // a server.
    ASSERT_TRUE(servidor.xlAtivo()) << servidor.xaErro();
    fabrica.urlServidor = servidor.xaUrl();
    fabrica.nomeMarca = "Vantor";
    xAutomatica(true);
  }
  void TearDown() override { AmbienteBackup::TearDown(); }

  // Returns void because ASSERT_TRUE leaves the function with a plain return. The same assertion
  // stops only this method, not the test that called it. Turned off, the server gives no
  // confirmation by itself, and the test has to supply the answer of backup/situacao.
  void xAutomatica(bool ligada) {
    ASSERT_TRUE(
        servidor.xoComando({{"cmd", "tus_configurar"}, {"situacao_automatica", ligada}})["ok"]
            .get<bool>());
  }
  json xoUploads() { return servidor.xoComando({{"cmd", "tus_estado"}})["uploads"]; }

  // A folder of the system "arq" with a few files, configured in suporte.ini.
  fs::path xoPastaArq() {
    const fs::path dados = raiz / "dados-arq";
    // The three files hold 300000, 17 and 20000 bytes. The free-space test repeats these sizes by
    // hand, so a change here must be made there too.
    xGravar(dados / "cadastro.dat", testes::xaBytesVariados(300000, 5));
    xGravar(dados / "sub" / "notas.txt", "notas do sistema\n");
    xGravar(dados / "sub" / "foto.jpg", testes::xaBytesVariados(20000, 9));
    // The section names the process that counts as the system being open. ProcessoFalso starts one
    // with the same name to make the executor refuse or abandon the backup.
    xSecao("arq", "tipo=pasta\r\npasta=" + dados.string() +
                      "\r\nprocesso=" + testes::kProcessoTeste + "\r\n");
    return dados;
  }

  ResultadoBackup xoExecutar(const PedidoBackup& pedido,
                             const std::atomic<bool>* cancelar = nullptr,
                             ColetorBackup coletor = {}, ConsultaEspaco espaco = xlEspacoLivre) {
    // A new executor for each call means nothing carries over from an earlier run except what is
    // on disk and in the log. The steps are cleared too, so etapas describes the last run only.
    ExecutorBackup executor(fabrica, *configuracao, temporaria, std::move(coletor),
                            std::move(espaco), tempos, xoRelogioSistema());
    etapas.clear();
    return executor.xoExecutar(
        pedido,
        [this](int percentual, const std::string& etapa) {
          // The step is recorded before the hook runs, so a hook that cancels or opens the system
          // still leaves its own stage in etapas.
          etapas.emplace_back(percentual, etapa);
          if (aoProgresso) aoProgresso(percentual, etapa);
        },
        cancelar);
  }

  // The work folders left under the backup root.
  std::vector<fs::path> xoPastasTrabalho() {
    std::vector<fs::path> pastas;
    // With the error code, a missing backup root gives an empty list instead of an exception.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(temporaria / "backup", ec))
      pastas.push_back(e.path());
    return pastas;
  }
  std::vector<std::string> xoNomes(const fs::path& pasta) {
    std::vector<std::string> nomes;
    for (const auto& e : fs::directory_iterator(pasta))
      nomes.push_back(e.path().filename().string());
    // Directory order is unspecified, so the names are sorted to make the result repeatable.
    std::sort(nomes.begin(), nomes.end());
    return nomes;
  }
  // Matches the exact pair at any position, so it proves that a step was reported but not when.
  // For example, (40, "Compactando") and (40, "Testando o arquivo compactado") are different
  // steps.
  bool xlEtapa(int percentual, const std::string& texto) const {
    return std::find(etapas.begin(), etapas.end(), std::make_pair(percentual, texto)) !=
           etapas.end();
  }

  ServidorTeste servidor;
  ConfigFabrica fabrica;
  std::vector<std::pair<int, std::string>> etapas;
  // Optional hook, empty by default. It runs inside the executor's progress call, so what it does
  // takes effect before the executor goes on to its next step. Hooks capture locals of the test by
  // reference and must not be called after those are gone.
  std::function<void(int, const std::string&)> aoProgresso;
};

TEST_F(ExecutorBackupTeste, PastaEnviadaEConferidaChegaIgualAOrigem) {
  const fs::path dados = xoPastaArq();
  const ResultadoBackup r = xoExecutar({4242, "arq", ""});
  EXPECT_TRUE(r.conferido);
  // enviado is not a step on the way to conferido: it stays false on full success and is true when
  // the file was sent but the confirmation did not come in time.
  EXPECT_FALSE(r.enviado);
  EXPECT_EQ(r.mensagem, "Backup enviado e conferido pelo servidor");
  EXPECT_TRUE(xlSha256Valido(r.sha256));

  const json uploads = xoUploads();
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0]["sha256"], r.sha256);
  EXPECT_EQ(uploads[0]["comprimento"], r.tamanho);
  EXPECT_EQ(uploads[0]["metadados"]["token"], testes::kAtivacao.token);
  EXPECT_EQ(uploads[0]["metadados"]["pedidoId"], "4242");
  const std::string nome = uploads[0]["metadados"]["nomeArquivo"];
  EXPECT_TRUE(xlComecaCom(nome, "arq-") && catalogo.xlNomeArquivoBackupValido(nome)) << nome;
  // Comparing whole maps also catches extra entries. Names are relative to the configured folder
  // and use forward slashes, so the file in "sub" becomes "sub/notas.txt".
  const std::map<std::string, std::string> esperado = {
      {"cadastro.dat", xaLer(dados / "cadastro.dat")},
      {"sub/notas.txt", "notas do sistema\n"},
      {"sub/foto.jpg", xaLer(dados / "sub" / "foto.jpg")}};
  EXPECT_EQ(xoEntradasZip(uploads[0]["arquivo"].get<std::string>()), esperado);

  // The work folder is gone; the backup root stays.
  EXPECT_TRUE(fs::is_directory(temporaria / "backup"));
  EXPECT_TRUE(xoPastasTrabalho().empty());

  // Progress in order, from 1 to 100, each stage where it belongs.
  ASSERT_FALSE(etapas.empty());
  EXPECT_EQ(etapas.front(), std::make_pair(1, std::string("Gerando backup")));
  EXPECT_EQ(etapas.back(), std::make_pair(100, std::string("Backup enviado e conferido")));
  for (const auto& [p, texto] : {std::pair{10, "Compactando"},
                                 {40, "Compactando"},
                                 {40, "Testando o arquivo compactado"},
                                 {45, "Calculando SHA-256"},
                                 {50, "Enviando"},
                                 {100, "Enviando"},
                                 {99, "Aguardando a conferência do servidor"}}) {
    EXPECT_TRUE(xlEtapa(p, texto)) << p << " " << texto;
  }
  // Compaction is confined to 10 to 40 and sending to 50 to 100; the gap between them belongs to
  // the zip test at 40 and the hash at 45.
  for (const auto& [p, texto] : etapas) {
    if (texto == "Compactando") {
      EXPECT_TRUE(p >= 10 && p <= 40) << p;
    } else if (texto == "Enviando") {
      EXPECT_TRUE(p >= 50 && p <= 100) << p;
    }
  }
  const std::string log = xaLog();
  EXPECT_NE(log.find("backup arq pedido 4242: iniciado (pasta)"), std::string::npos) << log;
  EXPECT_NE(
      log.find("backup arq pedido 4242: enviado, " + std::to_string(r.tamanho) + " bytes, sha256 " +
               r.sha256.substr(0, 12) + "...; aguardando a conferência do servidor"),
      std::string::npos)
      << log;
  EXPECT_NE(log.find("backup arq pedido 4242: conferido pelo servidor"), std::string::npos);
}

// The only entry must be the SQL dump: the option file that holds the password lives in a work
// folder during the export and must not end up in the zip. The closing comment of the dump shows
// that it was packed after it was complete.
TEST_F(ExecutorBackupTeste, MysqlEnviadoComOBancoNoZip) {
  EXIGIR_MARIADB();
  xSecao("sisdb", xaSecaoMysql("/usr/bin/mariadb-dump"));
  const ResultadoBackup r = xoExecutar({7, "sisdb", ""});
  ASSERT_TRUE(r.conferido) << r.mensagem;
  EXPECT_TRUE(xlEtapa(5, "Exportando o banco de dados"));
  const json uploads = xoUploads();
  ASSERT_EQ(uploads.size(), 1u);
  const auto entradas = xoEntradasZip(uploads[0]["arquivo"].get<std::string>());
  ASSERT_EQ(entradas.size(), 1u);
  ASSERT_EQ(entradas.begin()->first, "sistema.sql");  // named after the database
  EXPECT_NE(entradas.begin()->second.find("(2,'João Pereira')"), std::string::npos);
  EXPECT_NE(entradas.begin()->second.find("Dump completed"), std::string::npos);
  EXPECT_TRUE(xoPastasTrabalho().empty());
}

TEST_F(ExecutorBackupTeste, ModalidadePelaColetaComRotuloAvisoEConferenciaFinal) {
  const fs::path arquivo = raiz / "coleta" / "PIREL.FDB";
  xGravar(arquivo, testes::xaBytesVariados(50000, 3));
  bool conferirPassa = true;
  int conferencias = 0;
  // Stands in for the real collection and fills every output the executor uses: the item, the
  // label, the warning and the final check. Locals are captured by reference so that the second
  // run can change the outcome of the check without another collector.
  const ColetorBackup coletor = [&](const std::string& sistema, const std::string& modalidade,
                                    ConfiguracaoLocal&, ColetaBackup& coleta,
                                    const ProgressoBackup& progresso, const std::atomic<bool>*,
                                    std::string&) {
    EXPECT_EQ(sistema, "pirel");
    EXPECT_EQ(modalidade, "madrugada");
    progresso(0, "Procurando o backup da madrugada");
    progresso(50, "Listando");
    coleta.itens.push_back(ItemZip{arquivo, "PIREL.FDB", 50000, false});
    coleta.rotulo = "madrugada de 12/12";
    coleta.aviso = "backup com 2 dias";
    coleta.conferirNoFim = [&](std::string& erro) {
      ++conferencias;
      // The error text is set even when the check passes. The first run still ends with the
      // success message, which shows that the executor looks at the returned value and not at the
      // text.
      erro = "o servidor de aplicações foi iniciado durante o backup";
      return conferirPassa;
    };
    return true;
  };
  ResultadoBackup r = xoExecutar({9, "pirel", "madrugada"}, nullptr, coletor);
  EXPECT_TRUE(r.conferido);
  EXPECT_EQ(r.mensagem,
            "Backup do Pirel (madrugada de 12/12) enviado e conferido pelo servidor. Atenção: "
            "backup com 2 dias");
  EXPECT_EQ(conferencias, 1);
  EXPECT_TRUE(xlEtapa(1, "Procurando o backup da madrugada"));
  // The collector reports on its own scale and the executor squeezes it into the part before
  // compaction: its 0 appears as 1 and its 50 as 9, below the 10 where "Compactando" starts.
  EXPECT_TRUE(xlEtapa(9, "Listando"));
  EXPECT_NE(
      xaLog().find("backup pirel madrugada: madrugada de 12/12, 1 arquivos; backup com 2 dias"),
      std::string::npos);
  EXPECT_TRUE(xlComecaCom(xoUploads()[0]["metadados"]["nomeArquivo"].get<std::string>(),
                          "pirel-madrugada-"));

  // Same collector, but the final check now fails. Its text becomes the result's message, and the
  // work folder stays behind with nothing in it.
  conferirPassa = false;
  r = xoExecutar({10, "pirel", "madrugada"}, nullptr, coletor);
  EXPECT_FALSE(r.conferido);
  EXPECT_TRUE(r.informarFalha);
  EXPECT_EQ(r.mensagem, "o servidor de aplicações foi iniciado durante o backup");
  const auto pastas = xoPastasTrabalho();
  ASSERT_EQ(pastas.size(), 1u);
  EXPECT_TRUE(fs::is_empty(pastas[0]));  // the partial zip was deleted

  // A collection that fails, or finds nothing.
  const ColetorBackup falha = [](const std::string&, const std::string&, ConfiguracaoLocal&,
                                 ColetaBackup&, const ProgressoBackup&, const std::atomic<bool>*,
                                 std::string& erro) {
    erro = "pasta do Pirel não encontrada";
    return false;
  };
  r = xoExecutar({11, "pirel", "agora"}, nullptr, falha);
  EXPECT_EQ(r.mensagem, "pasta do Pirel não encontrada");
  EXPECT_NE(xaLog().find("backup pirel agora: pasta do Pirel não encontrada"), std::string::npos);
  // Success with no items is an error of its own, so an empty zip is never taken for a backup.
  const ColetorBackup nada = [](const std::string&, const std::string&, ConfiguracaoLocal&,
                                ColetaBackup&, const ProgressoBackup&, const std::atomic<bool>*,
                                std::string&) { return true; };
  r = xoExecutar({12, "pirel", "agora"}, nullptr, nada);
  EXPECT_EQ(r.mensagem, "nenhum arquivo para o backup");
}

TEST_F(ExecutorBackupTeste, PedidosInvalidosNaoCriamNada) {
  xoPastaArq();
  // The ids sit just outside the accepted range: zero, and 4294967296, which is 2^32 and one more
  // than a 32-bit unsigned number can hold. The remaining rows have a valid id, so only the system
  // or the modality can cause the refusal.
  const PedidoBackup pedidos[] = {
      {0, "arq", ""},          {4294967296, "arq", ""}, {1, "outro", ""},
      {1, "arq", "madrugada"},  // a modality for a system without modalities
      {1, "pirel", ""},         // none for a system that has them
      {1, "pirel", "semanal"},
  };
  for (const PedidoBackup& p : pedidos) {
    SCOPED_TRACE(p.sistema + " " + p.modalidade + " " + std::to_string(p.pedidoId));
    const ResultadoBackup r = xoExecutar(p);
    EXPECT_EQ(r.mensagem, "pedido de backup inválido");
    EXPECT_TRUE(r.informarFalha);
    EXPECT_TRUE(etapas.empty());
  }
  // Refusal comes before any side effect: no progress step, no backup root and no request to the
  // server.
  EXPECT_FALSE(fs::exists(temporaria / "backup"));
  EXPECT_TRUE(servidor.xoRecebidos().empty());

  // A section with an empty type counts as not configured. The request itself is valid, so this
  // answer comes from a later check than the one above.
  xSecao("sisdb", "tipo=\r\n");
  EXPECT_EQ(xoExecutar({1, "sisdb", ""}).mensagem,
            "backup do sisdb não configurado no suporte.ini (seção [sisdb])");

  // Not enrolled.
  fs::remove(arquivoIni);
  // A missing file loads without error and leaves the configuration empty. Neither the enrolment
  // nor the "arq" section exists then, and the message shows that enrolment is checked first.
  ConfiguracaoLocal vazia(arquivoIni, catalogo);
  std::string erro;
  ASSERT_TRUE(vazia.xlCarregar(erro)) << erro;
  ExecutorBackup executor(fabrica, vazia, temporaria);
  EXPECT_EQ(executor.xoExecutar({1, "arq", ""}, {}, nullptr).mensagem, "app não ativado");
}

TEST_F(ExecutorBackupTeste, EspacoLivreComMargemDe200MiB) {
  const fs::path dados = xoPastaArq();
  // The need is computed from the uncompressed sizes, here 320017 bytes, plus the margin. Exactly
  // that much free space passes and one byte less fails. A query that fails does not block the
  // backup.
  const std::uint64_t total = 300000 + 17 + 20000;
  struct Caso {
    std::optional<std::uint64_t> livre;  // empty: the query fails
    bool passa;
  };
  const Caso casos[] = {{total + kMargemEspacoBackup, true},
                        {total + kMargemEspacoBackup - 1, false},
                        {std::nullopt, true}};
  for (const Caso& caso : casos) {
    const ConsultaEspaco espaco = [&](const fs::path& pasta, std::uint64_t& livre) {
      // The query must be asked about a folder for this request under the backup root, since that
      // is the disk the zip is written to.
      EXPECT_TRUE(xlComecaCom(pasta.string(), (temporaria / "backup" / "arq-").string()));
      if (!caso.livre) return false;
      livre = *caso.livre;
      return true;
    };
    const ResultadoBackup r = xoExecutar({21, "arq", ""}, nullptr, {}, espaco);
    EXPECT_EQ(r.conferido, caso.passa) << r.mensagem;
    if (!caso.passa) {
      EXPECT_EQ(r.mensagem,
                "espaço em disco insuficiente na pasta temporária para compactar o backup");
    }
  }
}

TEST_F(ExecutorBackupTeste, SistemaAbertoAntesOuDuranteACompactacao) {
  xoPastaArq();
  {
    // The inner block ends this object's lifetime before the second run, which needs the system
    // closed when it starts.
    ProcessoFalso aberto(raiz / "bin", testes::kProcessoTeste);
    const ResultadoBackup r = xoExecutar({31, "arq", ""});
    EXPECT_EQ(r.mensagem, "O Arquivos está aberto (" + testes::kProcessoTeste +
                              "). Feche o sistema em todos os computadores e tente novamente.");
    EXPECT_FALSE(xlEtapa(10, "Compactando"));
  }
  std::optional<ProcessoFalso> abertoDepois;
  aoProgresso = [&](int percentual, const std::string& etapa) {
    // The step at 10 may be reported more than once, and the last condition keeps the process from
    // being started again. It starts after the first check has passed, so only a later check can
    // notice it.
    if (percentual == 10 && etapa == "Compactando" && !abertoDepois) {
      abertoDepois.emplace(raiz / "bin", testes::kProcessoTeste);
    }
  };
  const ResultadoBackup r = xoExecutar({32, "arq", ""});
  EXPECT_EQ(r.mensagem, "O sistema foi aberto durante o backup; feche-o e tente novamente.");
  EXPECT_TRUE(r.informarFalha);
  // Accepts a leftover folder or none at all, but never a partial zip inside one.
  for (const fs::path& pasta : xoPastasTrabalho()) EXPECT_TRUE(fs::is_empty(pasta)) << pasta;
}

TEST_F(ExecutorBackupTeste, EnvioQueFalhaDeixaOZipTestado) {
  xoPastaArq();
  json falhas = json::array();
  // One failure for each of the eight attempts that the error message counts.
  for (int i = 0; i < 8; ++i) falhas.push_back({{"metodo", "PATCH"}, {"cortar", 1000}});
  ASSERT_TRUE(servidor.xoComando({{"cmd", "tus_falhas"}, {"falhas", falhas}})["ok"].get<bool>());
  const ResultadoBackup r = xoExecutar({41, "arq", ""});
  EXPECT_FALSE(r.conferido);
  EXPECT_TRUE(r.informarFalha);
  EXPECT_TRUE(xlComecaCom(r.mensagem, "falha no envio: envio de parte: ")) << r.mensagem;
  EXPECT_NE(r.mensagem.find(" (após 8 tentativas)"), std::string::npos) << r.mensagem;
  EXPECT_NE(xaLog().find("[erro] backup arq: falha no envio: "), std::string::npos);
  const auto pastas = xoPastasTrabalho();
  ASSERT_EQ(pastas.size(), 1u);
  const std::vector<std::string> nomes = xoNomes(pastas[0]);
  ASSERT_EQ(nomes.size(), 1u);
  EXPECT_TRUE(catalogo.xlNomeArquivoBackupValido(nomes[0])) << nomes[0];
  // A zip that passed its test outlives a failed upload, under a valid backup name, and the failed
  // result still carries its hash. Failures during compaction leave no zip.
  EXPECT_EQ(xaSha256Arquivo(pastas[0] / nomes[0]), r.sha256);
}

TEST_F(ExecutorBackupTeste, DesfechosDepoisDoEnvio) {
  xoPastaArq();
  xAutomatica(false);
  // Bounds the pending case, which ends only by running out of time. The log gives whole seconds,
  // so 1500 ms is written as "1 s".
  tempos.conferencia.prazoMs = 1500;
  struct Caso {
    json regra;  // the answer of backup/situacao
    bool enviado;
    std::string mensagem;
  };
  // A status of "erro" adds the server's own message, a 404 adds a fixed text, and a lasting
  // "pendente" is not a refusal, so enviado is true just there.
  const Caso casos[] = {
      {{{"corpo", R"({"pedidoId":51,"status":"erro","mensagem":"arquivo corrompido"})"}},
       false,
       "o servidor recusou o backup depois do envio: arquivo corrompido"},
      {{{"status", 404}},
       false,
       "o servidor recusou o backup depois do envio: o servidor não encontrou este pedido de "
       "backup"},
      {{{"corpo", R"({"pedidoId":51,"status":"pendente"})"}},
       true,
       "Backup enviado, mas o servidor ainda não confirmou a conferência"},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.mensagem);
    // Clears the server between cases so that the requests examined below belong to the current
    // run; the rule is then installed again.
    ASSERT_TRUE(servidor.xoComando({{"cmd", "limpar"}})["ok"].get<bool>());
    json regra = caso.regra;
    regra["caminho"] = "/api/backup/situacao";
    ASSERT_TRUE(servidor.xlResponder(regra));
    const ResultadoBackup r = xoExecutar({51, "arq", ""});
    EXPECT_FALSE(r.conferido);
    EXPECT_EQ(r.enviado, caso.enviado);
    EXPECT_FALSE(r.informarFalha);
    EXPECT_EQ(r.mensagem, caso.mensagem);
    // Once the upload is complete the local zip is removed, even if the server then refuses it.
    EXPECT_TRUE(xoPastasTrabalho().empty());
    // The query carries the token and the request's id.
    bool consultou = false;
    for (const json& req : servidor.xoRecebidos()) {
      if (req.value("caminho", "") != "/api/backup/situacao") continue;
      consultou = true;
      EXPECT_EQ(req["consulta"], "pedidoId=51");
      EXPECT_EQ(testes::xaCabecalho(req, "Authorization"), "Bearer " + testes::kAtivacao.token);
    }
    EXPECT_TRUE(consultou);
  }
  EXPECT_NE(xaLog().find("backup arq pedido 51: servidor não confirmou a conferência em 1 s"),
            std::string::npos);
}

TEST_F(ExecutorBackupTeste, CancelamentoNoTesteNoEnvioENaConferencia) {
  xoPastaArq();
  std::atomic<bool> cancelar{false};
  // The same flag gives a different message depending on the stage it interrupts. Each pair must
  // match a reported step exactly, or the flag would never be raised. After the upload,
  // informarFalha turns false.
  const struct {
    int percentual;
    const char* etapa;
    std::string mensagem;
    bool informarFalha;
  } casos[] = {
      {40, "Testando o arquivo compactado", "backup cancelado", true},
      {50, "Enviando", "falha no envio: envio cancelado", true},
      {99, "Aguardando a conferência do servidor",
       "backup cancelado depois do envio (a conferência não foi acompanhada)", false},
  };
  xAutomatica(false);  // no answer would end the wait by itself
  ASSERT_TRUE(servidor.xlResponder(
      {{"caminho", "/api/backup/situacao"}, {"corpo", R"({"pedidoId":61,"status":"pendente"})"}}));
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.etapa);
    // Without this reset the next run would start already cancelled and never reach its own stage.
    cancelar = false;
    aoProgresso = [&](int percentual, const std::string& etapa) {
      if (percentual == caso.percentual && etapa == caso.etapa) cancelar = true;
    };
    const ResultadoBackup r = xoExecutar({61, "arq", ""}, &cancelar);
    EXPECT_EQ(r.mensagem, caso.mensagem);
    EXPECT_EQ(r.informarFalha, caso.informarFalha);
  }
}

}  // namespace
}  // namespace vantor
