/*
 * Tests for the resumable upload of a backup file with the tus protocol. The metadata and Location
 * checks are plain function tests; the others run EnvioTus against a ServidorTeste that is told
 * which faults to give. A typical test writes a file with xoArquivo, which also fills in the
 * matching metadata, queues faults with xFalhas, sends with xlEnviar, and then compares the
 * requests and uploads the server recorded. Those records build up within a test until the
 * "limpar" command, so a test that counts requests over several rounds clears them in between.
 */
#include "backup/EnvioTus.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

#include "base/Arquivos.h"
#include "base/Cripto.h"
#include "base/Tempo.h"
#include "base/Texto.h"
#include "testes/backup/PastaBackup.h"
#include "testes/comum/LogTeste.h"
#include "testes/comum/ServidorTeste.h"

namespace vantor {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using testes::ServidorTeste;
using testes::xaCabecalho;

const std::string kToken(64, 'a');

MetadadosTus xoMetadados(const std::string& sha256) {
  return MetadadosTus{kToken, "pirel", 42, sha256, "pirel-madrugada-20261213-101010.zip"};
}

TEST(MetadadosTus, ValorNaOrdemFixaComBase64) {
  const std::string sha(64, 'f');
  const Catalogo catalogo = xoCatalogoCompilado();
  // The keys must come in this order, separated by commas, each followed by a space and the base64
  // of its value. The system and the id are written out as literals, so the expectation does not
  // rest wholly on xaBase64Codificar.
  EXPECT_EQ(xaMontarUploadMetadata(xoMetadados(sha), catalogo),
            "token " + xaBase64Codificar(kToken) + ",sistema cGlyZWw=,pedidoId NDI=,sha256 " +
                xaBase64Codificar(sha) + ",nomeArquivo " +
                xaBase64Codificar("pirel-madrugada-20261213-101010.zip"));

  struct Caso {
    const char* nome;
    void (*mudar)(MetadadosTus&);
  };
  // Each entry spoils one field of metadata that was accepted above, so the refusal can only come
  // from that field. 4294967296 is 2^32, one more than the largest 32-bit value. A refusal is an
  // empty string, not an error text.
  const Caso recusados[] = {
      {"token curto", [](MetadadosTus& m) { m.token.pop_back(); }},
      {"sistema fora do catálogo", [](MetadadosTus& m) { m.sistema = "outro"; }},
      {"pedidoId 0", [](MetadadosTus& m) { m.pedidoId = 0; }},
      {"pedidoId acima de 32 bits", [](MetadadosTus& m) { m.pedidoId = 4294967296; }},
      {"sha256 maiúsculo", [](MetadadosTus& m) { m.sha256 = std::string(64, 'F'); }},
      {"nome sem carimbo", [](MetadadosTus& m) { m.nomeArquivo = "pirel-madrugada.zip"; }},
      {"modalidade desconhecida",
       [](MetadadosTus& m) { m.nomeArquivo = "pirel-semanal-20261213-101010.zip"; }},
  };
  for (const Caso& caso : recusados) {
    SCOPED_TRACE(caso.nome);
    MetadadosTus m = xoMetadados(sha);
    caso.mudar(m);
    EXPECT_EQ(xaMontarUploadMetadata(m, catalogo), "");
  }
}

TEST(LocalizacaoTus, SoCaminhosDoProprioServidor) {
  // The comparison is textual, not by URL equivalence: an explicit :443 or an upper-case scheme is
  // refused although it would name the same server. A matching host prefix is not enough either,
  // since the path has to start right after the base. At least one character must follow
  // "/arquivos/", and "..", an empty segment or a space is refused.
  const std::string base = "https://suporte.example.com";
  const struct {
    std::string localizacao;
    std::string esperado;
  } casos[] = {
      {"/arquivos/abc123", base + "/arquivos/abc123"},
      {base + "/arquivos/abc123", base + "/arquivos/abc123"},
      {"https://outro.example.com/arquivos/abc123", ""},
      {"https://suporte.example.com:443/arquivos/abc123", ""},
      {"http://suporte.example.com/arquivos/abc123", ""},
      {"HTTPS://suporte.example.com/arquivos/abc123", ""},
      {"https://suporte.example.com.evil.test/arquivos/abc123", ""},
      {"/arquivos/../admin/x", ""},
      {"/arquivos//abc123", ""},
      {"/outros/abc12345", ""},
      {"/arquivos/", ""},  // 10 characters
      {"/arquivos/a", base + "/arquivos/a"},
      {"/arquivos/a b", ""},
      {"", ""},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.localizacao);
    EXPECT_EQ(xaResolverLocalizacaoTus(base, caso.localizacao), caso.esperado);
  }
  // The base itself must come without a final slash; with one, even a valid path resolves to
  // nothing.
  EXPECT_EQ(xaResolverLocalizacaoTus("https://suporte.example.com/", "/arquivos/abc123"), "");
}

TemposTus xoTemposRapidos() {
  // Only the waits between attempts are shortened, to between 10 and 40 ms, so that tests with
  // seven or eight failures in a row stay quick.
  TemposTus t;
  t.esperaInicialMs = 10;
  t.esperaMaximaMs = 40;
  // The production limits: a query that timed out on a busy machine would be
  // taken as a failed one and change the course of a test.
  t.segundosCriacao = 60;
  t.segundosConsulta = 30;
  return t;
}

class EnvioTusServidor : public testes::PastaBackup {
 protected:
  void SetUp() override {
    PastaBackup::SetUp();
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a
    // server that did not start.
    ASSERT_TRUE(servidor.xlAtivo()) << servidor.xaErro();
  }

  // A file of that size with varied bytes, and its metadata.
  fs::path xoArquivo(std::size_t tamanho, std::uint32_t semente = 1) {
    // The name is fixed because the metadata check demands this form, so a second call in the same
    // test replaces the file.
    const fs::path caminho = raiz / "pirel-madrugada-20261213-101010.zip";
    xGravar(caminho, testes::xaBytesVariados(tamanho, semente));
    // Replaces the metadata as a whole. A test that wants to spoil a field has to do so after this
    // call, and before xlEnviar.
    metadados = xoMetadados(xaSha256Arquivo(caminho));
    return caminho;
  }

  // One fault (an object) or a list of them.
  void xFalhas(const json& falhas) {
    // A single fault in braces may reach this as the object itself or as an array holding it,
    // depending on how the compiler treats nlohmann's brace initialization. Both end up as the
    // list the server expects.
    json lista = json::array();
    if (falhas.is_object()) {
      lista.push_back(falhas);
    } else {
      lista = falhas;
    }
    // ASSERT leaves only this helper: if the command fails, the test is marked as failed but its
    // body goes on.
    ASSERT_TRUE(servidor.xoComando({{"cmd", "tus_falhas"}, {"falhas", lista}})["ok"].get<bool>());
  }
  json xoUploads() { return servidor.xoComando({{"cmd", "tus_estado"}})["uploads"]; }
  std::vector<json> xoRequisicoes(const std::string& metodo) {
    std::vector<json> lista;
    for (const json& r : servidor.xoRecebidos()) {
      if (r.value("metodo", "") == metodo) lista.push_back(r);
    }
    return lista;
  }

  // Through `envio`, or through an upload with other times.
  bool xlEnviar(const fs::path& arquivo, std::string& erro,
                const std::atomic<bool>* cancelar = nullptr, EnvioTus* outro = nullptr) {
    // Progress values are appended and not cleared between sends, so after several uploads
    // progresso holds them all.
    return (outro != nullptr ? *outro : envio)
        .xlEnviar(
            arquivo, metadados, [this](int p) { progresso.push_back(p); }, cancelar, erro);
  }
  EnvioTus xoEnvio(const TemposTus& tempos) {
    return EnvioTus(servidor.xaUrl("/arquivos/"), servidor.xaUrl(), xoCatalogoCompilado(), tempos,
                    xoRelogioSistema());
  }

  // Must stay declared before envio, whose initializer asks this server for its URLs; members are
  // built in the order of declaration.
  ServidorTeste servidor;
  EnvioTus envio{servidor.xaUrl("/arquivos/"), servidor.xaUrl(), xoCatalogoCompilado(),
                 xoTemposRapidos(), xoRelogioSistema()};
  MetadadosTus metadados;
  std::vector<int> progresso;
};

TEST_F(EnvioTusServidor, ArquivoChegaIntactoApesarDeQuedasRespostasParciaisE503) {
  const std::size_t tamanho = 12 * 1024 * 1024;
  const fs::path arquivo = xoArquivo(tamanho, 7);
  // A fixed seed repeats the same cuts on every run with the same standard library. Each lies
  // between 1 and 5 MiB - 1 bytes, inside a full part.
  std::mt19937 gerador(12345);
  std::uniform_int_distribution<int> corte(1, 5 * 1024 * 1024 - 1);
  xFalhas({{{"metodo", "POST"}, {"status", 503}},
           {{"metodo", "PATCH"}, {"cortar", corte(gerador)}},
           {{"metodo", "PATCH"}, {"status", 503}},
           {{"metodo", "PATCH"}, {"parcial", corte(gerador)}},
           {{"metodo", "PATCH"}, {"cortar", corte(gerador)}},
           {{"metodo", "PATCH"}, {"cortar", 0}},
           {{"metodo", "PATCH"}, {"parcial", 1}}});
  std::string erro;
  ASSERT_TRUE(xlEnviar(arquivo, erro)) << erro;

  const json uploads = xoUploads();
  ASSERT_EQ(uploads.size(), 1u);  // the failed creation made none
  // The server's own view: the length announced at creation, the bytes it holds, and a hash equal
  // to the one taken from the file. A part resumed at the wrong place would show in the hash even
  // if the size matched.
  EXPECT_EQ(uploads[0]["comprimento"], tamanho);
  EXPECT_EQ(uploads[0]["offset"], tamanho);
  EXPECT_EQ(uploads[0]["sha256"], metadados.sha256);
  EXPECT_EQ(uploads[0]["metadados"]["pedidoId"], "42");
  EXPECT_EQ(uploads[0]["metadados"]["nomeArquivo"], metadados.nomeArquivo);

  // No credential but the metadata token; every PATCH at most 5 MiB.
  for (const json& r : servidor.xoRecebidos()) {
    // The flag tells a missing header from an empty one, which the returned text alone might not.
    bool presente = false;
    xaCabecalho(r, "Authorization", &presente);
    EXPECT_FALSE(presente);
    EXPECT_EQ(xaCabecalho(r, "Tus-Resumable"), "1.0.0");
  }
  for (const json& r : xoRequisicoes("PATCH")) {
    EXPECT_LE(std::stoll(xaCabecalho(r, "Content-Length")), kTamanhoParteTus);
    EXPECT_EQ(xaCabecalho(r, "Content-Type"), "application/offset+octet-stream");
  }
  // The failures are the three cuts and the 503. The two partial acknowledgements already carry
  // the new offset, so no HEAD follows them.
  EXPECT_EQ(xoRequisicoes("HEAD").size(), 4u);  // one after each failed chunk
  ASSERT_FALSE(progresso.empty());
  EXPECT_EQ(progresso.back(), 100);
  for (int p : progresso) {
    EXPECT_GE(p, 0);
    EXPECT_LE(p, 100);
  }
}

TEST_F(EnvioTusServidor, PartesDeCincoMiB) {
  // 5242880 is 5 * 1024 * 1024, exactly one part. One byte more needs a second PATCH, at offset
  // 5242880 with length 1, while the exact size must not produce an empty one.
  for (const std::size_t tamanho : {std::size_t{5242880}, std::size_t{5242881}}) {
    SCOPED_TRACE(tamanho);
    ASSERT_TRUE(servidor.xoComando({{"cmd", "limpar"}})["ok"].get<bool>());
    const fs::path arquivo = xoArquivo(tamanho);
    std::string erro;
    ASSERT_TRUE(xlEnviar(arquivo, erro)) << erro;
    std::vector<std::string> partes;
    for (const json& r : xoRequisicoes("PATCH")) {
      partes.push_back(xaCabecalho(r, "Upload-Offset") + "+" + xaCabecalho(r, "Content-Length"));
    }
    if (tamanho == 5242880) {
      EXPECT_EQ(partes, (std::vector<std::string>{"0+5242880"}));
    } else {
      EXPECT_EQ(partes, (std::vector<std::string>{"0+5242880", "5242880+1"}));
    }
  }
}

TEST_F(EnvioTusServidor, RespostaDeParteComOffsetInvalido) {
  const fs::path arquivo = xoArquivo(1000);
  std::string url;
  // Starts as true so that the check below proves xlCriar wrote it.
  bool recusado = true;
  std::string erro;
  ASSERT_TRUE(
      envio.xlCriar(1000, xaMontarUploadMetadata(metadados, envio.catalogo), url, recusado, erro))
      << erro;
  EXPECT_FALSE(recusado);
  EXPECT_TRUE(xlComecaCom(url, servidor.xaUrl("/arquivos/u")));

  // With a part sent from 0 in a file of 1000 bytes, the new offset has to lie between 1 and 1000.
  // The two forms of 500 are in that range and are refused for how they are written: too many
  // digits, and a sign.
  const json falhas[] = {
      {{"metodo", "PATCH"}, {"offset", "0"}},                    // no progress
      {{"metodo", "PATCH"}, {"offset", "1001"}},                 // past the size
      {{"metodo", "PATCH"}, {"offset", "0000000000000000500"}},  // 19 digits
      {{"metodo", "PATCH"}, {"offset", "+500"}},
      {{"metodo", "PATCH"}, {"sem_offset", true}},
  };
  for (const json& falha : falhas) {
    SCOPED_TRACE(falha.dump());
    xFalhas({falha});
    std::int64_t novo = -1;
    EXPECT_FALSE(envio.xlEnviarParte(url, arquivo, 0, 1000, 1000, novo, nullptr, nullptr, erro));
    EXPECT_EQ(erro, "envio de parte: Upload-Offset inválido na resposta");
  }
  // A partial acknowledgement is progress.
  xFalhas({{{"metodo", "PATCH"}, {"parcial", 300}}});
  std::int64_t novo = -1;
  ASSERT_TRUE(envio.xlEnviarParte(url, arquivo, 0, 1000, 1000, novo, nullptr, nullptr, erro))
      << erro;
  EXPECT_EQ(novo, 300);
  xFalhas({{{"metodo", "PATCH"}, {"status", 500}}});
  // Goes on from the 300 bytes acknowledged: 1000 - 300 = 700 are left.
  EXPECT_FALSE(envio.xlEnviarParte(url, arquivo, 300, 700, 1000, novo, nullptr, nullptr, erro));
  EXPECT_EQ(erro, "envio de parte: HTTP 500");
}

TEST_F(EnvioTusServidor, ConsultaDoOffset) {
  xoArquivo(1000);
  std::string url;
  bool recusado = false;
  std::string erro;
  ASSERT_TRUE(
      envio.xlCriar(1000, xaMontarUploadMetadata(metadados, envio.catalogo), url, recusado, erro))
      << erro;

  struct Caso {
    json falha;
    bool aceito;
    std::string erro;
    long status;
  };
  // An offset equal to the size (1000) is valid here, since the upload may be complete, and 1001
  // is not. The status is reported on failure too: 200 when the headers are at fault, otherwise
  // the HTTP code.
  const Caso casos[] = {
      {json::object(), true, "", 200},
      {{{"comprimento", nullptr}}, true, "", 200},
      {{{"offset", "1000"}}, true, "", 200},
      {{{"offset", "1001"}}, false, "consulta do upload: Upload-Offset inválido", 200},
      {{{"sem_offset", true}}, false, "consulta do upload: Upload-Offset inválido", 200},
      {{{"comprimento", "999"}},
       false,
       "consulta do upload: Upload-Length diferente do arquivo",
       200},
      {{{"status", 410}}, false, "consulta do upload: HTTP 410", 410},
      {{{"status", 503}}, false, "consulta do upload: HTTP 503", 503},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.falha.dump());
    json falha = caso.falha;
    falha["metodo"] = "HEAD";
    xFalhas({falha});
    std::int64_t offset = -1;
    long status = -1;
    // The text is cleared for each case, since a successful query is expected to leave it empty.
    erro.clear();
    EXPECT_EQ(envio.xlConsultarOffset(url, 1000, offset, status, erro), caso.aceito);
    EXPECT_EQ(erro, caso.erro);
    EXPECT_EQ(status, caso.status);
  }
}

TEST_F(EnvioTusServidor, RetomadaPelaConsulta) {
  const std::size_t tamanho = 6 * 1024 * 1024;
  const fs::path arquivo = xoArquivo(tamanho, 3);
  std::string erro;

  // The HEAD moves the offset back: the client sends again from there.
  xFalhas({{{"metodo", "PATCH"}, {"status", 503}},
           {{"metodo", "HEAD"}, {"offset", "0"}},
           {{"metodo", "PATCH"}, {"parcial", 4096}},
           {{"metodo", "PATCH"}, {"status", 500}},
           {{"metodo", "HEAD"}, {"comprimento", "1"}}});  // logged, sent again from 4096
  // The first 5 MiB part fails and the HEAD says 0, so sending restarts at 0. The server then
  // takes 4096 bytes, the next PATCH fails, and the HEAD with a wrong length is not believed: the
  // client keeps its own offset of 4096. The hash shows that nothing was lost or doubled.
  ASSERT_TRUE(xlEnviar(arquivo, erro)) << erro;
  EXPECT_EQ(xoUploads().back()["sha256"], metadados.sha256);

  // A HEAD that reports everything ends the transfer.
  xFalhas({{{"metodo", "PATCH"}, {"cortar", 5242880}}});
  ASSERT_TRUE(xlEnviar(arquivo, erro)) << erro;
  // cut after the whole first chunk: the HEAD says 5 MiB, one more PATCH
  EXPECT_EQ(xoUploads().back()["sha256"], metadados.sha256);

  // The server dropped the partial upload.
  for (const int status : {404, 410}) {
    // Unlike a failed query that is worth another try, a HEAD with 404 or 410 ends the upload at
    // once, with the status in the message.
    xFalhas({{{"metodo", "PATCH"}, {"status", 503}}, {{"metodo", "HEAD"}, {"status", status}}});
    EXPECT_FALSE(xlEnviar(arquivo, erro));
    EXPECT_EQ(erro, "o servidor descartou o upload parcial (HTTP " + std::to_string(status) + ")");
  }
}

TEST_F(EnvioTusServidor, OitoFalhasSeguidasDesistem) {
  const fs::path arquivo = xoArquivo(2000);
  std::string erro;
  json sete = json::array();
  for (int i = 0; i < 7; ++i) sete.push_back({{"metodo", "PATCH"}, {"status", 503}});
  xFalhas(sete);
  ASSERT_TRUE(xlEnviar(arquivo, erro)) << erro;
  // Seven refused parts and the one that goes through. The HEADs between them succeed without
  // resetting the count of failures, or the eight in a row further down would never give up.
  EXPECT_EQ(xoRequisicoes("PATCH").size(), 8u);

  // Seven failures, a partial success, then one more failure: the count
  // started over, so the upload goes on.
  ASSERT_TRUE(servidor.xoComando({{"cmd", "limpar"}})["ok"].get<bool>());
  json falhas = sete;
  falhas.push_back({{"metodo", "PATCH"}, {"parcial", 100}});
  falhas.push_back({{"metodo", "PATCH"}, {"status", 503}});
  xFalhas(falhas);
  ASSERT_TRUE(xlEnviar(arquivo, erro)) << erro;
  // 7 failures, the partial success of 100 bytes, 1 failure and the final part make 10. Without
  // the reset, the failure after the partial success would have been the eighth and ended the
  // upload.
  EXPECT_EQ(xoRequisicoes("PATCH").size(), 10u);

  // Copied from sete, which the scenario before left unchanged because it worked on its own copy.
  json oito = sete;
  oito.push_back({{"metodo", "PATCH"}, {"status", 503}});
  xFalhas(oito);
  EXPECT_FALSE(xlEnviar(arquivo, erro));
  EXPECT_EQ(erro, "envio de parte: HTTP 503 (após 8 tentativas)");
}

TEST_F(EnvioTusServidor, CriacaoRecusadaRepetidaOuComLocalizacaoAlheia) {
  const fs::path arquivo = xoArquivo(100);
  struct Caso {
    json falha;  // given to this many POSTs in a row
    int vezes;
    std::string erro;  // "" the upload goes through
    std::size_t posts;
  };
  // 198 + 2 + 3 = 203 bytes. The expected message keeps the 198 x and neither byte of the é, since
  // half of it would be invalid UTF-8.
  const std::string longo = std::string(198, 'x') + "\xC3\xA9" + "fim";  // é across byte 200
  // A 400, 409 or 413 is final after one POST. A 503, a 200 in place of the expected creation
  // status, or an unacceptable Location is tried again, up to 8 POSTs; seven failures still leave
  // one attempt to succeed. The server's text is added to a refusal with its whitespace tidied,
  // but is left out entirely when it holds a control character.
  const Caso casos[] = {
      {{{"status", 409}}, 1, "upload recusado pelo servidor (HTTP 409)", 1},
      {{{"status", 400}, {"corpo", "  Arquivo\tgrande demais\r\n"}},
       1,
       "upload recusado pelo servidor (HTTP 400): Arquivo grande demais",
       1},
      {{{"status", 400}, {"corpo", "com\x01controle"}},
       1,
       "upload recusado pelo servidor (HTTP 400)",
       1},
      {{{"status", 413}, {"corpo", longo}},
       1,
       "upload recusado pelo servidor (HTTP 413): " + std::string(198, 'x'),
       1},
      {{{"status", 503}}, 8, "criação do upload recusada pelo servidor (HTTP 503)", 8},
      {{{"status", 503}}, 7, "", 8},
      {{{"status", 200}}, 1, "", 2},
      {{{"localizacao", "https://outro.example.com/arquivos/{id}"}},
       8,
       "servidor devolveu Location inválido para o upload",
       8},
      {{{"localizacao", "/arquivos/../{id}"}},
       8,
       "servidor devolveu Location inválido para o upload",
       8},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.falha.dump());
    ASSERT_TRUE(servidor.xoComando({{"cmd", "limpar"}})["ok"].get<bool>());
    json falhas = json::array();
    for (int i = 0; i < caso.vezes; ++i) {
      json f = caso.falha;
      f["metodo"] = "POST";
      falhas.push_back(f);
    }
    xFalhas(falhas);
    std::string erro;
    EXPECT_EQ(xlEnviar(arquivo, erro), caso.erro.empty()) << erro;
    if (!caso.erro.empty()) {
      EXPECT_EQ(erro, caso.erro);
      // No file data goes out until a creation has given an accepted address.
      EXPECT_TRUE(xoRequisicoes("PATCH").empty());
    } else {
      EXPECT_EQ(erro, "");  // the failed attempts' text is not left behind
    }
    EXPECT_EQ(xoRequisicoes("POST").size(), caso.posts);
  }
}

// The server drops the connection kept from the request before, after the
// whole (small) PATCH went out and before answering: the failure says that
// no answer came, and the chunk resumes from the server's offset.
TEST_F(EnvioTusServidor, ParteSemRespostaEmConexaoReaproveitada) {
  const std::size_t tamanho = 3000;
  const fs::path arquivo = xoArquivo(tamanho, 5);
  // The reason is taken from libcurl itself, so the test does not depend on the wording of the
  // installed version. The first wait of 10 ms shows as 0 in whole seconds.
  const std::string aviso = std::string("tus: envio de parte: ") +
                            curl_easy_strerror(CURLE_GOT_NOTHING) + "; retomando em 0 s";
  for (const int cortar : {0, 1000}) {  // bytes the server keeps before dropping the line
    SCOPED_TRACE(cortar);
    ASSERT_TRUE(servidor.xoComando({{"cmd", "limpar"}})["ok"].get<bool>());
    xFalhas({{{"metodo", "PATCH"}, {"cortar", cortar}}});
    const testes::MarcaLog marcaLog;
    std::string erro;
    const bool enviado = xlEnviar(arquivo, erro);
    const std::string log = marcaLog.xaTexto();
    ASSERT_TRUE(enviado) << erro;
    EXPECT_EQ(xoUploads().back()["sha256"], metadados.sha256);

    std::vector<std::string> offsets;
    for (const json& r : xoRequisicoes("PATCH")) offsets.push_back(xaCabecalho(r, "Upload-Offset"));
    // The second PATCH starts at what the server kept: offsets 0 and 0 for the first case, 0 and
    // 1000 for the second.
    EXPECT_EQ(offsets, (std::vector<std::string>{"0", std::to_string(cortar)}));
    EXPECT_EQ(xoRequisicoes("HEAD").size(), 1u);
    std::vector<std::string> avisos;
    std::istringstream linhas(log);
    for (std::string linha; std::getline(linhas, linha);) {
      const std::size_t marca = linha.find("[aviso] ");
      // 8 is the length of "[aviso] ", so what is left is the message without the time and level
      // before it.
      if (marca != std::string::npos) avisos.push_back(linha.substr(marca + 8));
    }
    // Comparing the whole list also proves that the dropped connection gave one warning and no
    // other.
    EXPECT_EQ(avisos, std::vector<std::string>{aviso});
  }
}

TEST_F(EnvioTusServidor, NadaEnviadoSemArquivoOuComMetadadosInvalidos) {
  std::string erro;
  // Valid metadata, so that the two refusals that follow can only come from the file.
  metadados = xoMetadados(std::string(64, 'a'));
  EXPECT_FALSE(xlEnviar(raiz / "nao-existe.zip", erro));
  EXPECT_EQ(erro, "arquivo do backup vazio ou inacessível");
  xGravar(raiz / "vazio.zip", "");
  EXPECT_FALSE(xlEnviar(raiz / "vazio.zip", erro));
  EXPECT_EQ(erro, "arquivo do backup vazio ou inacessível");
  const fs::path arquivo = xoArquivo(10);
  metadados.pedidoId = 0;
  EXPECT_FALSE(xlEnviar(arquivo, erro));
  EXPECT_EQ(erro, "metadados do upload inválidos");
  // All three refusals happen before any request, so not even a creation reached the server.
  EXPECT_TRUE(servidor.xoRecebidos().empty());
}

TEST_F(EnvioTusServidor, ParteLentaAbandonadaERetomada) {
  TemposTus t = xoTemposRapidos();
  // Together these give up on a part that stays below 1024 bytes per second for 1 s. The answer is
  // held back for 6 s, long enough for the rate of a 1500-byte body to fall under the limit; the
  // fault is used up by then and the second PATCH goes through.
  t.bytesPorSegundoMinimo = 1024;
  t.segundosLentoMaximo = 1;
  EnvioTus lento = xoEnvio(t);
  // libcurl averages the rate over a few seconds: a small body falls
  // below the limit soon after it was sent.
  const fs::path arquivo = xoArquivo(1500);
  xFalhas({{{"metodo", "PATCH"}, {"atraso", 6}}});
  std::string erro;
  ASSERT_TRUE(xlEnviar(arquivo, erro, nullptr, &lento)) << erro;
  EXPECT_EQ(xoRequisicoes("PATCH").size(), 2u);
  EXPECT_EQ(xoUploads().back()["sha256"], metadados.sha256);
}

TEST_F(EnvioTusServidor, CancelamentoDuranteParteEDuranteEspera) {
  TemposTus t = xoTemposRapidos();
  t.esperaInicialMs = 60000;  // a wait the test would notice
  EnvioTus longo = xoEnvio(t);
  const fs::path arquivo = xoArquivo(300000);
  std::atomic<bool> cancelar{false};

  // The first fault has the flag arrive while a PATCH awaits its answer, the second while the
  // client sleeps before trying again. Both must end with the same message.
  for (const json& falha :
       {json{{"metodo", "PATCH"}, {"atraso", 30}}, json{{"metodo", "PATCH"}, {"status", 503}}}) {
    SCOPED_TRACE(falha.dump());
    cancelar = false;
    xFalhas({falha});
    std::thread cancelador([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      cancelar = true;
    });
    const auto inicio = std::chrono::steady_clock::now();
    std::string erro;
    // EXPECT and not ASSERT: returning here would destroy a thread that was not yet joined, which
    // ends the whole program. The join also makes sure the flag is not set late, in the next
    // round.
    EXPECT_FALSE(xlEnviar(arquivo, erro, &cancelar, &longo));
    cancelador.join();
    EXPECT_EQ(erro, "envio cancelado");
    // Well before the 30 s answer or the 60 s wait, even on a busy machine.
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(15));
  }
}

}  // namespace
}  // namespace vantor
