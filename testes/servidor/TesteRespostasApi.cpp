/*
 * Feeds raw reply bodies to the API validators and checks the verdict, the exact reason text and
 * the state of the output object. Accepted bodies must fill the output, and refused ones are
 * listed in tables that pair a body with its reason. What a refusal does to the output differs:
 * the enrolment and backup request validators leave it untouched, while the state and attachment
 * validators clear it. The error text extractor has no reason to give and returns an empty string
 * for a body it cannot use.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "servidor/RespostasApi.h"
#include "testes/comum/TextoTeste.h"

namespace vantor {
namespace {

// Sixty-four hex digits with capitals among the first sixteen, so accepting it shows that both
// letter cases pass.
const std::string kTokenApi = "0123456789ABCDEF0123456789abcdef0123456789abcdef0123456789abcdef";
// Used to tell character limits from byte limits: 120 of these take 240 bytes, yet must fit a
// limit of 120.
const std::string kEAgudo = "\xC3\xA9";  // "é", two bytes

using testes::xaRepetir;

// `json` followed by blanks up to `tamanho` bytes: still one valid JSON value.
std::string xaPreencher(const std::string& json, std::size_t tamanho) {
  // tamanho must not be below json.size(): the subtraction is unsigned and would wrap to a huge
  // count, making the string constructor throw. For "{}" and 65537 it adds 65535 blanks.
  return json + std::string(tamanho - json.size(), ' ');
}

// A refused body and the reason expected for it, compared word for word.
struct Recusa {
  std::string corpo;
  std::string motivo;
};

// ---------------------------------------------------------------------------
// Enrolment.

const std::string kAtivacao = R"({"token":")" + kTokenApi +
                              R"(","clienteId":4294967295,"nomeCliente":"Padaria S)" + kEAgudo +
                              R"(o Jo)" + "\xC3\xA3" + R"(o","senhaZip":"Zip!2024#abc"})";

TEST(RespostasApi, AtivacaoAceita) {
  RespostaAtivacao resposta;
  // A marker value: an accepted reply must leave motivo as it was, which the last check of this
  // block confirms.
  std::string motivo = "anterior";
  ASSERT_TRUE(xlValidarRespostaAtivacao(kAtivacao, resposta, motivo));
  EXPECT_EQ(resposta.token, kTokenApi);
  EXPECT_EQ(resposta.clienteId, 4294967295);
  // The escape \xA3 ends at the following o, which is not a hex digit. A letter from a to f there
  // would be read as part of the escape.
  EXPECT_EQ(resposta.nomeCliente, "Padaria S" + kEAgudo + "o Jo\xC3\xA3o");
  EXPECT_EQ(resposta.senhaZip, "Zip!2024#abc");
  EXPECT_EQ(motivo, "anterior");

  // Other keys are ignored; the size limit is inclusive.
  const std::string comExtra = R"({"extra":[1,2],"token":")" + kTokenApi +
                               R"(","clienteId":1,"nomeCliente":")" + xaRepetir(kEAgudo, 120) +
                               R"(","senhaZip":"12345678"})";
  // The body sits on several limits at once: 65536 bytes, a name of 120 characters, a senhaZip of
  // eight and the lowest clienteId, 1. The object is reused, so clienteId must change from
  // 4294967295 to 1.
  EXPECT_TRUE(xlValidarRespostaAtivacao(xaPreencher(comExtra, 65536), resposta, motivo)) << motivo;
  EXPECT_EQ(resposta.clienteId, 1);
}

TEST(RespostasApi, AtivacaoRecusada) {
  // Returns kAtivacao with the value of one key swapped, so that a row breaks a single field.
  // valor is raw JSON and must bring its own quotes when a string is meant.
  auto com = [](const std::string& chave, const std::string& valor) {
    std::string corpo = kAtivacao;
    // The quotes and colon make the search match a key rather than text within a value. The key
    // has to exist in kAtivacao, since the result of find is used unchecked.
    const std::string inicio = "\"" + chave + "\":";
    const auto posicao = corpo.find(inicio) + inicio.size();
    // For a quoted value the search for the end starts at its closing quote, so a comma inside the
    // text would not cut it short. For clienteId it starts at the first digit and stops at the
    // comma ten characters later. Escaped quotes are not handled, and kAtivacao has none.
    const auto fim =
        corpo.find_first_of(",}", corpo[posicao] == '"' ? corpo.find('"', posicao + 1) : posicao);
    // replace returns a reference to the local corpo, but the lambda's deduced return type drops
    // the reference, so the caller gets a copy.
    return corpo.replace(posicao, fim - posicao, valor);
  };
  // The order of checks shows in the reasons: size comes before parsing, so an empty body is a
  // size error, and a body lacking both nomeCliente and senhaZip is reported for nomeCliente. The
  // two bad tokens have 63 digits, and 64 characters ending in g. A clienteId of 42.0 is refused
  // although its value is whole.
  const std::vector<Recusa> casos = {
      {"", "resposta com tamanho inválido"},
      {xaPreencher(kAtivacao, 65537), "resposta com tamanho inválido"},
      {"<html><body>502 Bad Gateway</body></html>", "resposta não é JSON"},
      {"[" + kAtivacao + "]", "resposta não é JSON"},
      {kAtivacao + " x", "resposta não é JSON"},
      {kAtivacao + " // fim", "resposta não é JSON"},
      {"{}", "resposta sem o campo token"},
      {R"({"token":")" + kTokenApi + R"(","clienteId":5})", "resposta sem o campo nomeCliente"},
      {com("token", "\"" + kTokenApi.substr(1) + "\""), "token em formato inválido"},
      {com("token", "\"" + kTokenApi.substr(1) + "g\""), "token em formato inválido"},
      {com("token", "null"), "token em formato inválido"},
      {com("clienteId", "\"42\""), "clienteId inválido"},
      {com("clienteId", "0"), "clienteId inválido"},
      {com("clienteId", "4294967296"), "clienteId inválido"},
      {com("clienteId", "42.0"), "clienteId inválido"},
      {com("nomeCliente", "\"\""), "nomeCliente inválido"},
      {com("nomeCliente", "\"a\\nb\""), "nomeCliente inválido"},
      {com("nomeCliente", "\"" + xaRepetir(kEAgudo, 121) + "\""), "nomeCliente inválido"},
      {com("nomeCliente", "7"), "nomeCliente inválido"},
      {com("senhaZip", "\"Zip 2024#abc\""), "senhaZip em formato inválido"},
      {com("senhaZip", "\"1234567\""), "senhaZip em formato inválido"},
      {com("senhaZip", "12345678"), "senhaZip em formato inválido"},
  };
  for (const Recusa& caso : casos) {
    // A new object for each row, so nothing can be left over from an earlier one.
    RespostaAtivacao resposta;
    resposta.nomeCliente = "antes";
    std::string motivo;
    EXPECT_FALSE(xlValidarRespostaAtivacao(caso.corpo, resposta, motivo)) << caso.corpo;
    EXPECT_EQ(motivo, caso.motivo) << caso.corpo.substr(0, 200);
    // Nothing of a refused answer is kept.
    EXPECT_EQ(resposta.nomeCliente, "antes");
    EXPECT_EQ(resposta.token, "");
  }
}

// ---------------------------------------------------------------------------
// Backup request.

TEST(RespostasApi, PedidoDeBackup) {
  // Needs 64 bits, as the highest accepted id, 4294967295, does not fit a signed 32-bit integer.
  std::int64_t pedidoId = 0;
  std::string motivo;
  ASSERT_TRUE(xlValidarRespostaPedido(R"({"pedidoId":15,"outro":"x"})", pedidoId, motivo));
  EXPECT_EQ(pedidoId, 15);
  // No size limit of its own.
  ASSERT_TRUE(
      xlValidarRespostaPedido(xaPreencher(R"({"pedidoId":4294967295})", 70000), pedidoId, motivo));
  EXPECT_EQ(pedidoId, 4294967295);

  // Unlike enrolment, an empty body, HTML, an array and a missing key share one reason. 1e3 equals
  // 1000 but is not written as an integer, so it is refused.
  const std::vector<Recusa> casos = {
      {"", "resposta sem pedidoId"},
      {"[15]", "resposta sem pedidoId"},
      {"<html></html>", "resposta sem pedidoId"},
      {R"({"id":15})", "resposta sem pedidoId"},
      {R"({"pedidoId":0})", "pedidoId inválido"},
      {R"({"pedidoId":-3})", "pedidoId inválido"},
      {R"({"pedidoId":"15"})", "pedidoId inválido"},
      {R"({"pedidoId":1e3})", "pedidoId inválido"},
      {R"({"pedidoId":4294967296})", "pedidoId inválido"},
  };
  for (const Recusa& caso : casos) {
    // Set again before each call, so finding 77 afterwards proves that this refusal did not write
    // to it.
    pedidoId = 77;
    EXPECT_FALSE(xlValidarRespostaPedido(caso.corpo, pedidoId, motivo)) << caso.corpo;
    EXPECT_EQ(motivo, caso.motivo) << caso.corpo;
    EXPECT_EQ(pedidoId, 77) << caso.corpo;
  }
}

// ---------------------------------------------------------------------------
// Backup state.

TEST(RespostasApi, SituacaoAceita) {
  struct Caso {
    std::string corpo;
    std::string status, mensagem;
  };
  // Key order does not matter, and mensagem may be absent even when status is erro. Its limit is
  // 255 characters, here 510 bytes.
  const std::vector<Caso> casos = {
      {R"({"pedidoId":15,"status":"pendente"})", "pendente", ""},
      {R"({"status":"enviando","pedidoId":15})", "enviando", ""},
      {R"({"pedidoId":15,"status":"recebido"})", "recebido", ""},
      {R"({"pedidoId":15,"status":"erro"})", "erro", ""},
      {R"({"pedidoId":15,"status":"erro","mensagem":"Arquivo corrompido"})", "erro",
       "Arquivo corrompido"},
      {R"({"pedidoId":15,"status":"erro","mensagem":")" + xaRepetir(kEAgudo, 255) + "\"}", "erro",
       xaRepetir(kEAgudo, 255)},
  };
  for (const Caso& caso : casos) {
    SituacaoBackup situacao;
    std::string motivo;
    // 15 is the id the caller asked about, and the reply must carry the same one. ASSERT ends the
    // test at the first failure, before the fields of a refused reply are compared.
    ASSERT_TRUE(xlValidarRespostaSituacao(caso.corpo, 15, situacao, motivo))
        << caso.corpo << ": " << motivo;
    EXPECT_EQ(situacao.pedidoId, 15);
    EXPECT_EQ(situacao.status, caso.status);
    EXPECT_EQ(situacao.mensagem, caso.mensagem);
  }
}

TEST(RespostasApi, SituacaoRecusada) {
  // Unknown keys are refused here, and before missing ones are reported: {"x":1} lacks both
  // required keys but fails for x. A quoted 15 or 15.0 counts as a mismatch with the expected id.
  // In the raw strings, \n is a JSON escape, so the parsed mensagem holds a real line break.
  const std::vector<Recusa> casos = {
      {"", "resposta com tamanho inválido"},
      {xaPreencher(R"({"pedidoId":15,"status":"recebido"})", 65537),
       "resposta com tamanho inválido"},
      {"recebido", "resposta não é JSON"},
      {R"(["pedidoId",15])", "resposta não é JSON"},
      {R"({"pedidoId":15,"status":"recebido","tipo":"situacao"})",
       "campo não permitido na situação do backup"},
      {R"({"x":1})", "campo não permitido na situação do backup"},
      {R"({"status":"erro"})", "resposta sem pedidoId/status"},
      {R"({"pedidoId":15})", "resposta sem pedidoId/status"},
      {R"({"pedidoId":16,"status":"recebido"})", "pedidoId da situação não confere"},
      {R"({"pedidoId":"15","status":"recebido"})", "pedidoId da situação não confere"},
      {R"({"pedidoId":15.0,"status":"recebido"})", "pedidoId da situação não confere"},
      {R"({"pedidoId":15,"status":1})", "status inválido"},
      {R"({"pedidoId":15,"status":null})", "status inválido"},
      {R"({"pedidoId":15,"status":"RECEBIDO"})", "status fora da lista"},
      {R"({"pedidoId":15,"status":"recebido "})", "status fora da lista"},
      {R"({"pedidoId":15,"status":"recebido","mensagem":"ok"})",
       "mensagem só é permitida em status erro"},
      {R"({"pedidoId":15,"status":"erro","mensagem":""})", "mensagem inválida"},
      {R"({"pedidoId":15,"status":"erro","mensagem":"linha\nlinha"})", "mensagem inválida"},
      {R"({"pedidoId":15,"status":"erro","mensagem":3})", "mensagem inválida"},
      {R"({"pedidoId":15,"status":"erro","mensagem":")" + xaRepetir(kEAgudo, 256) + "\"}",
       "mensagem inválida"},
  };
  for (const Recusa& caso : casos) {
    // Starts out filled with a plausible old state, because a refusal must clear all three fields
    // and not leave the earlier answer in place.
    SituacaoBackup situacao{9, "recebido", "antiga"};
    std::string motivo;
    EXPECT_FALSE(xlValidarRespostaSituacao(caso.corpo, 15, situacao, motivo)) << caso.corpo;
    EXPECT_EQ(motivo, caso.motivo) << caso.corpo.substr(0, 200);
    EXPECT_EQ(situacao.pedidoId, 0);
    EXPECT_EQ(situacao.status, "");
    EXPECT_EQ(situacao.mensagem, "");
  }
}

// ---------------------------------------------------------------------------
// Attachment upload.

TEST(RespostasApi, AnexoEnviado) {
  // Shared by the whole test, so the first refusal finds the accepted attachment still in it and
  // has to clear it.
  AnexoChat anexo;
  std::string motivo;
  ASSERT_TRUE(xlValidarRespostaAnexo(
      R"({"anexoId":99,"nome":"foto.png","tamanho":2048,"tipo":"image/png","imagem":true,)"
      R"("largura":640,"altura":480})",
      anexo, motivo))
      << motivo;
  // The value comes from the key anexoId; a body that uses id instead is refused below as having a
  // key that is not allowed.
  EXPECT_EQ(anexo.id, 99);
  EXPECT_EQ(anexo.nome, "foto.png");
  EXPECT_EQ(anexo.tamanho, 2048);
  EXPECT_EQ(anexo.tipo, "image/png");
  EXPECT_TRUE(anexo.imagem);
  EXPECT_EQ(anexo.largura, 640);
  EXPECT_EQ(anexo.altura, 480);

  const std::vector<Recusa> casos = {
      {"", "resposta com tamanho inválido"},
      {xaPreencher("{}", 65537), "resposta com tamanho inválido"},
      {"<html>413</html>", "resposta não é JSON"},
      {R"({"id":99,"nome":"a.txt","tamanho":1,"tipo":"text/plain","imagem":false})",
       "campo não permitido no anexo"},
      {R"({"anexoId":0,"nome":"a.txt","tamanho":1,"tipo":"text/plain","imagem":false})",
       "id do anexo inválido"},
      {R"({"anexoId":9,"nome":"../a.txt","tamanho":1,"tipo":"text/plain","imagem":false})",
       "nome do anexo inválido"},
  };
  for (const Recusa& caso : casos) {
    // Made nonzero before each call, so the 0 expected afterwards must come from that call.
    anexo.id = 5;
    EXPECT_FALSE(xlValidarRespostaAnexo(caso.corpo, anexo, motivo)) << caso.corpo;
    EXPECT_EQ(motivo, caso.motivo) << caso.corpo.substr(0, 200);
    EXPECT_EQ(anexo.id, 0);
    EXPECT_EQ(anexo.nome, "");
  }
}

// ---------------------------------------------------------------------------
// Error texts.

TEST(RespostasApi, MensagemDeErro) {
  struct Caso {
    std::string corpo;
    std::string esperado;
  };
  // Extra keys such as codigo are ignored. The limits are inclusive: 65536 bytes of body and 255
  // characters of text pass, while one more of either gives an empty result. So do a line break,
  // an empty or non-string erro, a missing key, an array and an HTML page.
  const std::vector<Caso> casos = {
      {R"({"erro":"Token inválido"})", "Token inválido"},
      {R"({"codigo":401,"erro":"Sem acesso"})", "Sem acesso"},
      {R"({"erro":")" + xaRepetir(kEAgudo, 255) + "\"}", xaRepetir(kEAgudo, 255)},
      {xaPreencher(R"({"erro":"x"})", 65536), "x"},
      {xaPreencher(R"({"erro":"x"})", 65537), ""},
      {R"({"erro":")" + xaRepetir(kEAgudo, 256) + "\"}", ""},
      {R"({"erro":"linha\nlinha"})", ""},
      {R"({"erro":""})", ""},
      {R"({"erro":42})", ""},
      {R"({"mensagem":"x"})", ""},
      {R"(["erro"])", ""},
      {"<!DOCTYPE html><html><body>Erro interno</body></html>", ""},
      {"", ""},
  };
  for (const Caso& caso : casos) {
    EXPECT_EQ(xaMensagemErroApi(caso.corpo), caso.esperado) << caso.corpo.substr(0, 200);
  }
}

}  // namespace
}  // namespace vantor
