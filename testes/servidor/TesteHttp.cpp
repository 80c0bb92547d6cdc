/*
 * Exercises the HTTP client against local HTTPS test servers, checking both the result it returns
 * and the request the server recorded. A typical test starts a ServidorTeste, registers answers by
 * path with xlResponder, makes a call and then reads RespostaHttp and xoRecebidos. In that result
 * "concluida" says only that the transfer ended, so a 404 counts as completed, while a timeout,
 * refusal or cancellation leaves it false with a text in "erro". The header callback is tested
 * directly, without a network. Failure tests often also bound the elapsed time, because waiting
 * for the wrong limit could otherwise still look like a pass.
 */
#include "servidor/Http.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "base/Arquivos.h"
#include "base/Texto.h"
#include "testes/comum/LogTeste.h"
#include "testes/comum/ServidorTeste.h"
#include "testes/comum/SoqueteSemAceite.h"

namespace vantor {
namespace {

using testes::ServidorTeste;
using testes::xaCabecalho;
using testes::xaCorpoPadrao;
using testes::xaDeHex;
using json = nlohmann::json;

// Expected errors are asked from the linked libcurl instead of being written out, so a different
// wording in another libcurl does not break the tests.
std::string xaErroCurl(CURLcode codigo) { return curl_easy_strerror(codigo); }

// The steady clock is not moved by changes to the system time, so the upper bounds checked with it
// stay meaningful.
double xdSegundosDesde(std::chrono::steady_clock::time_point inicio) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
}

// Gives a test a directory of its own and deletes it with all its contents when the object goes
// out of scope, also when an ASSERT ends the test early.
class PastaTemporaria {
 public:
  PastaTemporaria() {
    // mkdtemp replaces the six X characters in place, so it needs a writable buffer, and the path
    // is copied into the member before that buffer goes away.
    std::string modelo = (std::filesystem::temp_directory_path() / "http-XXXXXX").string();
    caminho_ = mkdtemp(modelo.data());
  }
  ~PastaTemporaria() {
    // With an error_code remove_all reports filesystem failures instead of throwing them; an
    // exception leaving a destructor would end the whole test program.
    std::error_code ignorado;
    std::filesystem::remove_all(caminho_, ignorado);
  }
  std::filesystem::path operator/(const std::string& nome) const { return caminho_ / nome; }

 private:
  std::filesystem::path caminho_;
};

// A file that cannot be opened gives the same empty string as an empty file, so tests that need a
// file to be absent check that with exists().
std::string xaLerArquivo(const std::filesystem::path& caminho) {
  std::string conteudo;
  if (std::FILE* f = std::fopen(caminho.c_str(), "rb")) {
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) conteudo.append(buffer, n);
    std::fclose(f);
  }
  return conteudo;
}

// This has to be a macro: ASSERT_TRUE returns from the function it stands in, so inside a helper
// function it would leave the helper and let the test run on without a server.
#define INICIAR_SERVIDOR(servidor) ASSERT_TRUE((servidor).xlAtivo()) << (servidor).xaErro()

// ---------------------------------------------------------------------------
// Header callback

std::size_t xnLinha(std::map<std::string, std::string>& mapa, std::string linha) {
  // Passes the line as libcurl does, as an item size of 1 and a count of bytes. The callback's
  // return value must equal that count, since libcurl aborts the transfer on any other number.
  return xnCurlCabecalho(linha.data(), 1, linha.size(), &mapa);
}

// Names are stored in lower case, and spaces and tabs are cut from both ends of name and value.
// Only the first colon separates them, so the Location value keeps the colons of its URL, and an
// empty value is still stored.
TEST(CabecalhoHttp, GuardaNomeMinusculoEValorAparado) {
  std::map<std::string, std::string> mapa;
  struct Caso {
    const char* linha;
    const char* nome;
    const char* valor;
  } casos[] = {
      {"Content-Length: 10\r\n", "content-length", "10"},
      {"  Upload-Offset :\t 42 \r\n", "upload-offset", "42"},
      {"Location: https://x/y?a=b:c\r\n", "location", "https://x/y?a=b:c"},
      {"X-Vazio:\r\n", "x-vazio", ""},
  };
  for (const auto& caso : casos) {
    // The line break counts too: "Content-Length: 10" has 18 characters and the callback must
    // report 20.
    EXPECT_EQ(xnLinha(mapa, caso.linha), std::string(caso.linha).size());
    EXPECT_EQ(mapa[caso.nome], caso.valor) << caso.linha;
  }
  // A repeated name replaces the earlier value whatever its letter case, so the 10 stored by the
  // first case becomes 20.
  xnLinha(mapa, "content-LENGTH: 20\r\n");
  EXPECT_EQ(mapa["content-length"], "20");
  // A line without ":" (the blank end of the headers, say) is not stored.
  const std::size_t antes = mapa.size();
  EXPECT_EQ(xnLinha(mapa, "\r\n"), 2u);
  EXPECT_EQ(mapa.size(), antes);
}

// One transfer can deliver several header blocks, such as an interim 100 before the final 200.
// Each status line empties the map, so X-Interina does not mix with the headers of the final
// response.
TEST(CabecalhoHttp, LinhaDeStatusComecaRespostaNova) {
  std::map<std::string, std::string> mapa;
  xnLinha(mapa, "HTTP/1.1 100 Continue\r\n");
  xnLinha(mapa, "X-Interina: 1\r\n");
  xnLinha(mapa, "HTTP/1.1 200 OK\r\n");
  xnLinha(mapa, "Content-Type: application/json\r\n");
  EXPECT_EQ(mapa, (std::map<std::string, std::string>{{"content-type", "application/json"}}));
  // Even a reason phrase holding ":" is a status line, not a header.
  xnLinha(mapa, "HTTP/2 200 OK: tudo certo\r\n");
  EXPECT_TRUE(mapa.empty());
}

TEST(CabecalhoHttp, LimitesDeQuantidadeETamanho) {
  std::map<std::string, std::string> mapa;
  // Fills the map exactly to its limit with the names x-0 to x-99.
  for (int i = 0; i < 100; ++i) xnLinha(mapa, "X-" + std::to_string(i) + ": v\r\n");
  ASSERT_EQ(mapa.size(), 100u);
  xnLinha(mapa, "X-Novo: v\r\n");
  xnLinha(mapa, "X-0: outro\r\n");  // a repeat is ignored too once full
  EXPECT_EQ(mapa.size(), 100u);
  EXPECT_EQ(mapa["x-0"], "v");
  xnLinha(mapa, "HTTP/1.1 200 OK\r\n");  // a full map is still emptied
  EXPECT_TRUE(mapa.empty());

  // The name, colon and space take 9 bytes and the line break 2, so 8180 letters bring the line to
  // 8191, the longest length shown to be stored.
  const std::string longa = "X-Longo: " + std::string(8191 - 11, 'a') + "\r\n";  // 8191 bytes
  ASSERT_EQ(longa.size(), 8191u);
  xnLinha(mapa, longa);
  EXPECT_EQ(mapa.count("x-longo"), 1u);
  // This name is one letter longer, which makes 8192 bytes. The line is dropped but still reported
  // as consumed, so an oversized header does not abort the transfer.
  EXPECT_EQ(xnLinha(mapa, "X-Demais: " + std::string(8191 - 11, 'a') + "\r\n"), 8192u);
  EXPECT_EQ(mapa.count("x-demais"), 0u);
}

// ---------------------------------------------------------------------------
// JSON requests

TEST(Http, PostJsonEnviaCorpoCabecalhosEToken) {
  // The empty token covers the request without authorization. Each round has its own server, which
  // is why exactly one recorded request is expected below.
  for (const std::string token : {"", "tok3n-abc"}) {
    ServidorTeste servidor;
    INICIAR_SERVIDOR(servidor);
    ASSERT_TRUE(servidor.xlResponder({{"caminho", "/api/cliente/ativar"},
                                      {"status", 201},
                                      {"cabecalhos", {{"X-Pedido", " 77 "}}},
                                      {"corpo", "{\"ok\":true}"}}));
    // The accented letters make the body differ from plain ASCII, so comparing the recorded bytes
    // shows that it is sent without re-encoding.
    const std::string corpo = "{\"codigo\":\"ação\"}";
    const RespostaHttp r = xoPostJson(servidor.xaUrl("/api/cliente/ativar"), corpo, token);
    ASSERT_TRUE(r.concluida) << r.erro;
    EXPECT_EQ(r.status, 201);
    EXPECT_EQ(r.corpo, "{\"ok\":true}");
    EXPECT_EQ(r.erro, "");
    EXPECT_EQ(r.cabecalhos.at("x-pedido"), "77");
    // The answer body {"ok":true} is 11 bytes long.
    EXPECT_EQ(r.cabecalhos.at("content-length"), "11");

    const auto recebidos = servidor.xoRecebidos();
    ASSERT_EQ(recebidos.size(), 1u);
    const json& req = recebidos[0];
    EXPECT_EQ(req["metodo"], "POST");
    EXPECT_EQ(xaDeHex(req["corpo_hex"]), corpo);
    EXPECT_EQ(xaCabecalho(req, "Content-Type"), "application/json");
    EXPECT_EQ(xaCabecalho(req, "Accept"), "application/json");
    EXPECT_EQ(xaCabecalho(req, "User-Agent"), "SuporteVantor/1.2.1");
    // The flag separates a missing header from one with an empty value; without a token the header
    // must not be sent at all.
    bool temAutorizacao = false;
    const std::string autorizacao = xaCabecalho(req, "Authorization", &temAutorizacao);
    EXPECT_EQ(temAutorizacao, !token.empty());
    if (!token.empty()) {
      EXPECT_EQ(autorizacao, "Bearer " + token);
    }
  }
}

TEST(Http, GetJsonComTokenETempoLimite) {
  ServidorTeste servidor;
  INICIAR_SERVIDOR(servidor);
  servidor.xlResponder({{"caminho", "/api/backup/situacao"}, {"corpo", "{}"}});
  // The delay is far longer than the limit of 1 second given to the last call, so only the
  // client's own timeout can end that call in time.
  servidor.xlResponder({{"caminho", "/lento"}, {"atraso", 30}});
  RespostaHttp r = xoGetJson(servidor.xaUrl("/api/backup/situacao?pedidoId=5"), "t", 15);
  ASSERT_TRUE(r.concluida) << r.erro;
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.corpo, "{}");
  auto recebidos = servidor.xoRecebidos();
  ASSERT_EQ(recebidos.size(), 1u);
  EXPECT_EQ(recebidos[0]["metodo"], "GET");
  // The server records the query apart from the path, so the answer registered for the bare path
  // still matches this request.
  EXPECT_EQ(recebidos[0]["consulta"], "pedidoId=5");
  EXPECT_EQ(xaCabecalho(recebidos[0], "Accept"), "application/json");
  EXPECT_EQ(xaCabecalho(recebidos[0], "Authorization"), "Bearer t");

  // Any status is a completed transfer; judging it is the caller's business.
  r = xoGetJson(servidor.xaUrl("/nada"), "", 15);
  EXPECT_TRUE(r.concluida);
  EXPECT_EQ(r.status, 404);

  const auto inicio = std::chrono::steady_clock::now();
  r = xoGetJson(servidor.xaUrl("/lento"), "", 1);
  EXPECT_FALSE(r.concluida);
  // No status line arrived before the timeout, so the status stays at zero.
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.erro, xaErroCurl(CURLE_OPERATION_TIMEDOUT));
  // Ten seconds leaves room for a slow machine and is still well below the server's delay of 30.
  EXPECT_LT(xdSegundosDesde(inicio), 10.0);
}

TEST(Http, RedirecionamentoNaoESeguido) {
  ServidorTeste servidor;
  INICIAR_SERVIDOR(servidor);
  servidor.xlResponder({{"caminho", "/baixar/info"},
                        {"status", 302},
                        {"cabecalhos", {{"Location", servidor.xaUrl("/outro")}}}});
  // The target has a real answer, so a client that followed the redirect would show status 200 and
  // a second recorded request instead of failing for some other reason.
  servidor.xlResponder({{"caminho", "/outro"}, {"corpo", "não devia chegar aqui"}});
  const RespostaHttp r = xoGetJson(servidor.xaUrl("/baixar/info"), "", 30);
  ASSERT_TRUE(r.concluida) << r.erro;
  EXPECT_EQ(r.status, 302);
  EXPECT_EQ(r.cabecalhos.at("location"), servidor.xaUrl("/outro"));
  EXPECT_EQ(servidor.xoRecebidos().size(), 1u);
}

TEST(Http, CorpoJsonLimitadoAUmMiB) {
  ServidorTeste servidor;
  INICIAR_SERVIDOR(servidor);
  // The limit is inclusive: 1024 * 1024 = 1048576 bytes are accepted whole, and a single byte more
  // makes the transfer fail.
  servidor.xlResponder({{"caminho", "/exato"}, {"tamanho", 1048576}});
  servidor.xlResponder({{"caminho", "/demais"}, {"tamanho", 1048577}});
  RespostaHttp r = xoGetJson(servidor.xaUrl("/exato"), "", 30);
  ASSERT_TRUE(r.concluida) << r.erro;
  EXPECT_EQ(r.corpo, xaCorpoPadrao(1048576));
  r = xoPostJson(servidor.xaUrl("/demais"), "{}", "");
  EXPECT_FALSE(r.concluida);
  // libcurl reports this code when the receiving callback does not accept the data it is given,
  // which is how going over the limit shows up to the caller.
  EXPECT_EQ(r.erro, xaErroCurl(CURLE_WRITE_ERROR));
  // After the failure the body may hold what had arrived, but it must not have grown past the
  // limit.
  EXPECT_LE(r.corpo.size(), 1048576u);
}

TEST(Http, SoHttpsEAceito) {
  for (const char* url :
       {"http://localhost:9/api/x", "ftp://localhost:9/x", "file:///etc/hostname"}) {
    // No server is started here. The scheme must be refused before any connection is tried, so it
    // does not matter whether something listens on that port.
    const RespostaHttp r = xoGetJson(url, "", 5);
    EXPECT_FALSE(r.concluida) << url;
    EXPECT_EQ(r.erro, xaErroCurl(CURLE_UNSUPPORTED_PROTOCOL)) << url;
  }
}

// The WebSocket's connection is set up with "wss" and must keep the allow-list.
TEST(Http, ConfiguracaoParaWebSocketSoAceitaHttps) {
  for (const char* protocolos : {"https", "wss"}) {
    CURL* easy = curl_easy_init();
    ASSERT_NE(easy, nullptr);
    ASSERT_TRUE(xlConfigurarSegurancaCurl(easy, protocolos));
    // The configured handle is tried with a plain http address; the refusal must come from the
    // protocol rule and not from a failed connection.
    curl_easy_setopt(easy, CURLOPT_URL, "http://localhost:9/");
    EXPECT_EQ(curl_easy_perform(easy), CURLE_UNSUPPORTED_PROTOCOL) << protocolos;
    curl_easy_cleanup(easy);
  }
}

// A rule that libcurl refuses (here an unknown protocol name, which would
// otherwise leave every protocol allowed) is reported, never ignored.
TEST(Http, RegraDeSegurancaRecusadaFalha) {
  CURL* easy = curl_easy_init();
  ASSERT_NE(easy, nullptr);
  EXPECT_FALSE(xlConfigurarSegurancaCurl(easy, "protocolo-que-nao-existe"));
  curl_easy_cleanup(easy);
}

// ---------------------------------------------------------------------------
// Multipart upload

TEST(Http, MultipartChegaByteAByte) {
  ServidorTeste servidor;
  INICIAR_SERVIDOR(servidor);
  servidor.xlResponder({{"caminho", "/api/chat/anexo"}, {"status", 201}, {"corpo", "{\"id\":3}"}});
  // Every byte value, plus what looks like a boundary and a header break.
  const std::string bytes = xaCorpoPadrao(70000) + "\r\n--fronteira\r\n\r\n" + xaCorpoPadrao(300);
  const std::vector<std::pair<std::string, std::string>> campos = {{"chamadoId", "42"},
                                                                   {"nota", "linha 1\r\nlinha 2"}};
  unsigned long long ultimoFeito = 0, ultimoTotal = 0;
  // Keeps only the latest report, which after a finished upload must show all bytes done.
  const ProgressoHttp progresso = [&](unsigned long long feito, unsigned long long total) {
    ultimoFeito = feito;
    ultimoTotal = total;
  };
  for (const bool padroes : {false, true}) {
    // The first round names the file and its type; the second leaves both empty to get the
    // defaults checked at the end. The struct holds a pointer to the content, so the string must
    // outlive the call.
    const ArquivoMultipart arquivo{"arquivo", padroes ? "" : "foto ç.png",
                                   padroes ? "" : "image/png", &bytes};
    const RespostaHttp r = xoPostMultipart(servidor.xaUrl("/api/chat/anexo"), "tk", campos, arquivo,
                                           60, progresso, nullptr);
    ASSERT_TRUE(r.concluida) << r.erro;
    EXPECT_EQ(r.status, 201);
    EXPECT_EQ(r.corpo, "{\"id\":3}");
  }
  // The content alone is 70000 + 17 + 300 = 70317 bytes. The total must be larger, because it also
  // counts the boundaries, the part headers and the text fields.
  EXPECT_GT(ultimoTotal, bytes.size());
  EXPECT_EQ(ultimoFeito, ultimoTotal);

  const auto recebidos = servidor.xoRecebidos();
  ASSERT_EQ(recebidos.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    const json& req = recebidos[i];
    EXPECT_EQ(xaCabecalho(req, "Authorization"), "Bearer tk");
    EXPECT_EQ(xaCabecalho(req, "Accept"), "application/json");
    // Starts as true so that a false result can only come from the helper. libcurl may add
    // "Expect: 100-continue" to larger uploads and then pause for an interim answer, so the header
    // must be absent.
    bool temExpect = true;
    xaCabecalho(req, "Expect", &temExpect);
    EXPECT_FALSE(temExpect);
    const json& partes = req["partes"];
    // Must stop the test before the parts are indexed. The dump is cut because the hexadecimal
    // body alone would fill the output with over 140000 characters.
    ASSERT_TRUE(partes.is_array() && partes.size() == 3) << req.dump().substr(0, 500);
    EXPECT_EQ(partes[0]["nome"], "chamadoId");
    EXPECT_EQ(xaDeHex(partes[0]["corpo_hex"]), "42");
    EXPECT_EQ(partes[1]["nome"], "nota");
    EXPECT_EQ(xaDeHex(partes[1]["corpo_hex"]), "linha 1\r\nlinha 2");
    EXPECT_EQ(partes[2]["nome"], "arquivo");
    EXPECT_EQ(xaDeHex(partes[2]["corpo_hex"]), bytes);
  }
  EXPECT_EQ(recebidos[0]["partes"][2]["arquivo"], "foto ç.png");
  EXPECT_EQ(recebidos[0]["partes"][2]["tipo"], "image/png");
  EXPECT_EQ(recebidos[1]["partes"][2]["arquivo"], "arquivo");
  EXPECT_EQ(recebidos[1]["partes"][2]["tipo"], "application/octet-stream");
}

TEST(Http, MultipartRecusadoOuCancelado) {
  ServidorTeste servidor;
  INICIAR_SERVIDOR(servidor);
  const std::string bytes = "abc";
  // The first entry has no field name and the second no content pointer. Both are refused with the
  // same text, and no request may reach the server.
  for (const ArquivoMultipart& arquivo : {ArquivoMultipart{"", "a.txt", "", &bytes},
                                          ArquivoMultipart{"arquivo", "a.txt", "", nullptr}}) {
    const RespostaHttp r =
        xoPostMultipart(servidor.xaUrl("/api/chat/anexo"), "", {}, arquivo, 60, {}, nullptr);
    EXPECT_FALSE(r.concluida);
    EXPECT_EQ(r.erro, "arquivo não informado");
  }
  EXPECT_TRUE(servidor.xoRecebidos().empty());

  // The flag is already set before the call, so the result does not depend on timing.
  const std::atomic<bool> cancelar{true};
  const RespostaHttp r =
      xoPostMultipart(servidor.xaUrl("/api/chat/anexo"), "", {},
                      ArquivoMultipart{"arquivo", "", "", &bytes}, 60, {}, &cancelar);
  EXPECT_FALSE(r.concluida);
  EXPECT_EQ(r.erro, "cancelado");
}

// ---------------------------------------------------------------------------
// Download into memory

TEST(Http, BaixarArquivoRespeitaLimite) {
  ServidorTeste servidor;
  INICIAR_SERVIDOR(servidor);
  servidor.xlResponder({{"caminho", "/anexo"}, {"tamanho", 5000}});
  servidor.xlResponder(
      {{"caminho", "/anexo-sem-tamanho"}, {"tamanho", 5000}, {"sem_tamanho", true}});
  // The server announces 5000 bytes but stops after 100. A client that waited for the body instead
  // of judging the announced length would hang until its 20 second limit and fail the time check
  // below.
  servidor.xlResponder({{"caminho", "/anexo-grande"}, {"tamanho", 5000}, {"parar_apos", 100}});
  servidor.xlResponder({{"caminho", "/anexo-caiu"}, {"tamanho", 5000}, {"derrubar_apos", 1000}});

  // A body exactly as long as the limit is accepted.
  RespostaHttp r = xoBaixarArquivo(servidor.xaUrl("/anexo"), "tk", 5000, 60, {}, nullptr);
  ASSERT_TRUE(r.concluida) << r.erro;
  EXPECT_EQ(r.corpo, xaCorpoPadrao(5000));
  // Downloads ask for any content type, unlike the JSON calls, which ask for application/json.
  EXPECT_EQ(xaCabecalho(servidor.xoRecebidos().at(0), "Accept"), "*/*");

  struct Caso {
    const char* caminho;
    std::uint64_t limite;
    std::string erro;
  } casos[] = {
      // Announced larger than the limit: refused before the body arrives.
      {"/anexo-grande", 4999, "arquivo maior que o permitido"},
      // No length announced: counted while receiving.
      {"/anexo-sem-tamanho", 4999, "arquivo maior que o permitido"},
      // Any other failure: libcurl's text, and never a partial body.
      {"/anexo-caiu", 5000, ""},
  };
  for (const auto& caso : casos) {
    const auto inicio = std::chrono::steady_clock::now();
    r = xoBaixarArquivo(servidor.xaUrl(caso.caminho), "", caso.limite, 20, {}, nullptr);
    EXPECT_FALSE(r.concluida) << caso.caminho;
    if (!caso.erro.empty()) {
      EXPECT_EQ(r.erro, caso.erro) << caso.caminho;
    }
    // For the dropped connection only the presence of a text is required; its limit of 5000 is
    // large enough, so the size check cannot be the cause.
    EXPECT_NE(r.erro, "") << caso.caminho;
    // An incomplete body is discarded, so a caller cannot mistake the first 1000 bytes for the
    // attachment.
    EXPECT_EQ(r.corpo, "") << caso.caminho;
    EXPECT_LT(xdSegundosDesde(inicio), 10.0) << caso.caminho;
  }
}

// ---------------------------------------------------------------------------
// Download into a file

// The download never writes through what is already at the destination: a
// file is not truncated, a link is not followed; neither is removed.
TEST(Http, BaixarParaArquivoSoCriaArquivoNovo) {
  ServidorTeste servidor;
  INICIAR_SERVIDOR(servidor);
  PastaTemporaria pasta;
  servidor.xlResponder({{"caminho", "/baixar"}, {"tamanho", 1000}});
  // Covers three kinds of occupied destination: a regular file, a link to an existing file and a
  // link whose target is missing. The last one is easy to miss, since exists() follows links and
  // returns false for it.
  const auto existente = pasta / "existente";
  const auto alvo = pasta / "alvo";
  const auto link = pasta / "link";
  for (const auto& caminho : {existente, alvo}) {
    std::FILE* f = std::fopen(caminho.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("conteúdo antigo", f);
    std::fclose(f);
  }
  std::filesystem::create_symlink(alvo, link);
  const auto linkQuebrado = pasta / "link-quebrado";
  std::filesystem::create_symlink(pasta / "nao-existe", linkQuebrado);
  // The error text is the sentence and the path; the system's reason is in
  // the log line only.
  const testes::MarcaLog marcaLog;
  for (const auto& destino : {existente, link, linkQuebrado}) {
    const RespostaHttp r =
        xoBaixarParaArquivo(servidor.xaUrl("/baixar"), "", destino, 1 << 20, {}, nullptr);
    EXPECT_FALSE(r.concluida) << destino;
    EXPECT_EQ(r.erro, "não foi possível gravar " + xaTextoCaminho(destino));
  }
  const std::string linhas = marcaLog.xaTexto();
  // EEXIST is the error of an exclusive create when the name is already taken, even by a broken
  // link. The number and the system's text must be in the log, though the caller gets neither.
  EXPECT_NE(linhas.find("[aviso] download: não foi possível gravar " + xaTextoCaminho(existente) +
                        " (erro " + std::to_string(EEXIST) + "): File exists\n"),
            std::string::npos)
      << linhas;
  EXPECT_EQ(xaLerArquivo(existente), "conteúdo antigo");
  EXPECT_EQ(xaLerArquivo(alvo), "conteúdo antigo");
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  // Opening the broken link in the ordinary way with creation allowed would have created its
  // target here.
  EXPECT_FALSE(std::filesystem::exists(pasta / "nao-existe"));
}

TEST(Http, BaixarParaArquivoGuardaSo200e206) {
  ServidorTeste servidor;
  INICIAR_SERVIDOR(servidor);
  PastaTemporaria pasta;
  servidor.xlResponder({{"caminho", "/baixar"}, {"tamanho", 300000}});
  servidor.xlResponder({{"caminho", "/parcial"}, {"status", 206}, {"corpo", "parte"}});
  // The error page is longer than the 4096 bytes that are kept of it, so the cut can be seen.
  servidor.xlResponder({{"caminho", "/sumiu"}, {"status", 404}, {"tamanho", 10000}});

  unsigned long long ultimoFeito = 0, ultimoTotal = 0;
  const ProgressoHttp progresso = [&](unsigned long long feito, unsigned long long total) {
    ultimoFeito = feito;
    ultimoTotal = total;
  };
  const auto destino = pasta / "novo";
  // The limit equals the body size, which also shows that it is inclusive for downloads to a file.
  RespostaHttp r =
      xoBaixarParaArquivo(servidor.xaUrl("/baixar"), "", destino, 300000, progresso, nullptr);
  ASSERT_TRUE(r.concluida) << r.erro;
  EXPECT_EQ(r.status, 200);
  // On success the content is only in the file, so the body in memory stays empty.
  EXPECT_EQ(r.corpo, "");
  EXPECT_EQ(xaLerArquivo(destino), xaCorpoPadrao(300000));
  EXPECT_EQ(ultimoFeito, 300000u);
  EXPECT_EQ(ultimoTotal, 300000u);
  // Starts as true so that the helper has to clear it; an empty token must send no Authorization
  // header.
  bool temAutorizacao = true;
  xaCabecalho(servidor.xoRecebidos().at(0), "Authorization", &temAutorizacao);
  EXPECT_FALSE(temAutorizacao);

  // The comparison is exact: mode 0600, with no permission at all for group and others.
  EXPECT_EQ(std::filesystem::status(destino).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  // An existing destination is refused, so the file has to be removed before the same path is used
  // again.
  std::filesystem::remove(destino);
  r = xoBaixarParaArquivo(servidor.xaUrl("/parcial"), "tk", destino, 100, {}, nullptr);
  ASSERT_TRUE(r.concluida) << r.erro;
  EXPECT_EQ(r.status, 206);
  EXPECT_EQ(xaLerArquivo(destino), "parte");
  std::filesystem::remove(destino);

  // An error page: its first 4096 bytes are the body, the file goes away.
  r = xoBaixarParaArquivo(servidor.xaUrl("/sumiu"), "tk", destino, 1 << 20, {}, nullptr);
  ASSERT_TRUE(r.concluida) << r.erro;
  EXPECT_EQ(r.status, 404);
  // Of the 10000 bytes sent, the first 4096 are returned in memory. The transfer still counts as
  // completed, so the caller must look at the status before expecting a file.
  EXPECT_EQ(r.corpo, xaCorpoPadrao(4096));
  EXPECT_FALSE(std::filesystem::exists(destino));
}

// All cases share one destination without cleaning it between them. That works only because each
// failure removes its file; a leftover would make the next download fail as already existing.
TEST(Http, BaixarParaArquivoFalhasApagamODestino) {
  ServidorTeste servidor;
  INICIAR_SERVIDOR(servidor);
  PastaTemporaria pasta;
  servidor.xlResponder({{"caminho", "/grande"}, {"tamanho", 5000}});
  servidor.xlResponder(
      {{"caminho", "/grande-sem-tamanho"}, {"tamanho", 5000}, {"sem_tamanho", true}});
  // The connection drops after 2000 of the 5000 announced bytes, while the limit allows the full
  // size, so this case is about a broken transfer and not about size.
  servidor.xlResponder({{"caminho", "/caiu"}, {"tamanho", 5000}, {"derrubar_apos", 2000}});
  const auto destino = pasta / "baixado.bin";
  struct Caso {
    const char* caminho;
    std::uint64_t limite;
    std::string erro;
  } casos[] = {
      {"/grande", 4999, "arquivo maior que o permitido"},
      {"/grande-sem-tamanho", 4999, "arquivo maior que o permitido"},
      {"/caiu", 5000, ""},
  };
  for (const auto& caso : casos) {
    const RespostaHttp r =
        xoBaixarParaArquivo(servidor.xaUrl(caso.caminho), "", destino, caso.limite, {}, nullptr);
    EXPECT_FALSE(r.concluida) << caso.caminho;
    if (!caso.erro.empty()) {
      EXPECT_EQ(r.erro, caso.erro) << caso.caminho;
    }
    EXPECT_NE(r.erro, "") << caso.caminho;
    EXPECT_FALSE(std::filesystem::exists(destino)) << caso.caminho;
  }

  // The parent directory does not exist and is not created by the download, so the destination
  // cannot be opened.
  const auto semPasta = pasta / "nao-existe" / "arquivo.bin";
  const RespostaHttp r =
      xoBaixarParaArquivo(servidor.xaUrl("/grande"), "", semPasta, 5000, {}, nullptr);
  EXPECT_FALSE(r.concluida);
  EXPECT_EQ(r.erro, "não foi possível gravar " + semPasta.string());
}

TEST(Http, BaixarParaArquivoCancelado) {
  ServidorTeste servidor;
  INICIAR_SERVIDOR(servidor);
  PastaTemporaria pasta;
  // The server goes quiet after 1000 bytes, so the cancellation has to be noticed even though no
  // further data arrives.
  servidor.xlResponder({{"caminho", "/baixar"}, {"tamanho", 100000}, {"parar_apos", 1000}});
  std::atomic<bool> cancelar{false};
  const ProgressoHttp progresso = [&](unsigned long long feito, unsigned long long) {
    // Cancels only once some bytes were received, so the transfer is stopped midway and not before
    // it starts.
    if (feito > 0) cancelar = true;
  };
  const auto destino = pasta / "novo";
  const auto inicio = std::chrono::steady_clock::now();
  const RespostaHttp r =
      xoBaixarParaArquivo(servidor.xaUrl("/baixar"), "", destino, 1 << 20, progresso, &cancelar);
  EXPECT_FALSE(r.concluida);
  EXPECT_EQ(r.erro, "cancelado");
  EXPECT_FALSE(std::filesystem::exists(destino));
  EXPECT_LT(xdSegundosDesde(inicio), 10.0);
}

TEST(Http, DownloadParadoEAbandonado) {
  TemposHttp tempos;
  // Shortens only the time a slow transfer is tolerated; the minimum speed keeps its default of
  // 512 bytes per second. After 100 bytes the server sends no more, the speed falls below that
  // minimum and libcurl ends the transfer with its timeout code.
  tempos.segundosLentoMaximo = 1;
  ServidorTeste servidor;
  INICIAR_SERVIDOR(servidor);
  PastaTemporaria pasta;
  servidor.xlResponder({{"caminho", "/baixar"}, {"tamanho", 100000}, {"parar_apos", 100}});
  const auto destino = pasta / "novo";
  const auto inicio = std::chrono::steady_clock::now();
  const RespostaHttp r =
      xoBaixarParaArquivo(servidor.xaUrl("/baixar"), "", destino, 1 << 20, tempos, {}, nullptr);
  EXPECT_FALSE(r.concluida);
  EXPECT_EQ(r.erro, xaErroCurl(CURLE_OPERATION_TIMEDOUT));
  EXPECT_FALSE(std::filesystem::exists(destino));
  EXPECT_LT(xdSegundosDesde(inicio), 10.0);
}

// Other tests shorten these times to run quickly, so they would not notice a changed default. The
// values are pinned here.
TEST(Http, TemposPadraoDeProducao) {
  const TemposHttp tempos;
  EXPECT_EQ(tempos.segundosConexao, 20);
  EXPECT_EQ(tempos.bytesPorSegundoMinimo, 512);
  EXPECT_EQ(tempos.segundosLentoMaximo, 60);
}

// A TCP listener that never accepts: the connection is made by the kernel but
// the TLS handshake never gets an answer.
TEST(Http, TempoDeConexaoVale) {
  TemposHttp tempos;
  // The connection limit in libcurl also covers the TLS handshake, which is the phase that hangs
  // here.
  tempos.segundosConexao = 1;
  testes::SoqueteSemAceite soquete;
  // Port zero means that there is no listener to connect to, so the test cannot go on.
  ASSERT_NE(soquete.xnPorta(), 0);
  const std::string url = "https://127.0.0.1:" + std::to_string(soquete.xnPorta()) + "/";
  const auto inicio = std::chrono::steady_clock::now();
  // The whole request may take 30 seconds, so finishing in under 10 shows that the connection
  // limit of 1 second ended it.
  const RespostaHttp r = xoGetJson(url, "", 30, tempos);
  EXPECT_FALSE(r.concluida);
  EXPECT_EQ(r.erro, xaErroCurl(CURLE_OPERATION_TIMEDOUT));
  EXPECT_LT(xdSegundosDesde(inicio), 10.0);
}

// ---------------------------------------------------------------------------
// Certificates

std::string xaValidadeCertificado(const std::string& arquivo) {
  // Stays empty if the file cannot be opened or holds no readable certificate. Otherwise it gets
  // the end of validity as OpenSSL prints it, to be compared as text with what xoTestarHttps
  // reports.
  std::string texto;
  if (std::FILE* f = std::fopen(arquivo.c_str(), "r")) {
    if (X509* certificado = PEM_read_X509(f, nullptr, nullptr, nullptr)) {
      BIO* bio = BIO_new(BIO_s_mem());
      // The date still belongs to the certificate, so it is not freed separately and must be
      // printed before X509_free.
      ASN1_TIME_print(bio, X509_get0_notAfter(certificado));
      char* dados = nullptr;
      // The pointer leads into the BIO's own buffer, which has no terminating zero. The length is
      // therefore needed, and the text must be copied before BIO_free.
      const long n = BIO_get_mem_data(bio, &dados);
      texto.assign(dados, static_cast<std::size_t>(n));
      BIO_free(bio);
      X509_free(certificado);
    }
    std::fclose(f);
  }
  return texto;
}

TEST(Http, TestarHttpsLeCertificado) {
  ServidorTeste servidor;
  INICIAR_SERVIDOR(servidor);
  servidor.xlResponder({{"caminho", "/"}, {"corpo", "oi"}});
  const ResultadoTesteHttps r = xoTestarHttps(servidor.xaUrl("/"));
  ASSERT_TRUE(r.concluida) << r.erro;
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.erro, "");
  EXPECT_EQ(r.assunto, "CN = localhost");
  const std::string validade = xaValidadeCertificado(testes::xaPastaTls() + "/localhost.crt");
  // The helper returns an empty text on failure; without this check, two empty values would
  // compare as equal and pass.
  ASSERT_NE(validade, "");
  EXPECT_EQ(r.validade, validade);
  EXPECT_EQ(xaCabecalho(servidor.xoRecebidos().at(0), "User-Agent"), "SuporteVantor/1.2.1");
}

TEST(Http, CertificadoNaoConfiavelOuDeOutroNomeFalha) {
  ServidorTeste confiavel;
  INICIAR_SERVIDOR(confiavel);
  ServidorTeste autoassinado(ServidorTeste::Certificado::Autoassinado);
  INICIAR_SERVIDOR(autoassinado);
  const std::string outroNome = "https://127.0.0.1:" + std::to_string(confiavel.xnPorta()) + "/";
  for (const std::string& url : {autoassinado.xaUrl("/"), outroNome}) {
    const RespostaHttp r = xoGetJson(url, "segredo", 10);
    EXPECT_FALSE(r.concluida) << url;
    EXPECT_EQ(r.erro, xaErroCurl(CURLE_PEER_FAILED_VERIFICATION)) << url;
    const ResultadoTesteHttps t = xoTestarHttps(url);
    EXPECT_FALSE(t.concluida) << url;
    EXPECT_EQ(t.erro, xaErroCurl(CURLE_PEER_FAILED_VERIFICATION)) << url;
    // When verification fails, the details of the rejected certificate are not passed on.
    EXPECT_EQ(t.validade, "");
    EXPECT_EQ(t.assunto, "");
  }
  // Nothing, the token least of all, reached either server.
  EXPECT_TRUE(confiavel.xoRecebidos().empty());
  EXPECT_TRUE(autoassinado.xoRecebidos().empty());
}

TEST(Http, VersaoEWebSocket) {
  const std::string versao = xaVersaoCurl();
  // The expected version is read from the libcurl in use, so the test does not depend on a fixed
  // number.
  EXPECT_TRUE(
      xlComecaCom(versao, std::string("libcurl ") + curl_version_info(CURLVERSION_NOW)->version))
      << versao;
  EXPECT_NE(versao.find("(OpenSSL/"), std::string::npos) << versao;
  EXPECT_NE(versao.find("wslay "), std::string::npos) << versao;
  EXPECT_TRUE(xlCurlSuportaWebSocket());
}

}  // namespace
}  // namespace vantor
