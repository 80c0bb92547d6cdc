/*
 * Turns the JSON bodies answered by the HTTPS API into checked records. Each validator parses the
 * body, tests its fields one after another and stops at the first that fails, leaving the reason
 * in `motivo`. Values are gathered in a local record and handed to the caller after the last test,
 * so a refusal halfway leaves no half-filled output. Nothing is kept between calls.
 */
#include "servidor/RespostasApi.h"

#include <nlohmann/json.hpp>

#include "base/Validacao.h"
#include "servidor/ValidacaoJson.h"

namespace vantor {

namespace {

using Json = nlohmann::json;

// In bytes and inclusive: a body of 65536 passes, one of 65537 is refused before it is parsed.
constexpr std::size_t kMaiorCorpo = 65536;

// The body as one JSON object; false with the reason for a body of a bad size
// or one that is not a JSON object.
bool xlLerObjeto(const std::string& corpo, Json& objeto, std::string& motivo) {
  if (corpo.empty() || corpo.size() > kMaiorCorpo) {
    motivo = "resposta com tamanho inválido";
    return false;
  }
  // An array or a bare number can be valid JSON too; it is refused here because the validators
  // look fields up by key, which nlohmann refuses with an exception on such values.
  if (!xlLerJson(corpo, objeto) || !objeto.is_object()) {
    motivo = "resposta não é JSON";
    return false;
  }
  return true;
}

// The string held by `valor`, when it is one and `regra` accepts it.
bool xlTextoRegra(const Json& valor, bool (*regra)(const std::string&), std::string& saida) {
  // The type test must come first: get_ref throws when the value is not a string.
  if (!valor.is_string() || !regra(valor.get_ref<const std::string&>())) return false;
  saida = valor.get<std::string>();
  return true;
}

}  // namespace

bool xlValidarRespostaAtivacao(const std::string& corpo, RespostaAtivacao& resposta,
                               std::string& motivo) {
  Json objeto;
  if (!xlLerObjeto(corpo, objeto, motivo)) return false;
  // Presence is settled before the values are read, because operator[] on this non-const object
  // would insert a null for a missing key and the reason would then speak of a bad format.
  for (const char* chave : {"token", "clienteId", "nomeCliente", "senhaZip"}) {
    if (!objeto.contains(chave)) {
      motivo = std::string("resposta sem o campo ") + chave;
      return false;
    }
  }
  RespostaAtivacao lida;
  if (!xlTextoRegra(objeto["token"], xlHex64Valido, lida.token)) {
    motivo = "token em formato inválido";
    return false;
  }
  if (!xlInteiroPositivo(objeto["clienteId"], lida.clienteId)) {
    motivo = "clienteId inválido";
    return false;
  }
  if (!xlTextoCampo(objeto["nomeCliente"], 120, lida.nomeCliente)) {
    motivo = "nomeCliente inválido";
    return false;
  }
  if (!xlTextoRegra(objeto["senhaZip"], xlSenhaZipValida, lida.senhaZip)) {
    motivo = "senhaZip em formato inválido";
    return false;
  }
  resposta = std::move(lida);
  return true;
}

bool xlValidarRespostaPedido(const std::string& corpo, std::int64_t& pedidoId,
                             std::string& motivo) {
  // No size limit of its own: the answer is short and read whole.
  Json objeto;
  // The order counts: is_object is asked once the parse succeeded, and contains once the value is
  // known to be an object.
  if (!xlLerJson(corpo, objeto) || !objeto.is_object() || !objeto.contains("pedidoId")) {
    motivo = "resposta sem pedidoId";
    return false;
  }
  std::int64_t lido = 0;
  if (!xlInteiroPositivo(objeto["pedidoId"], lido)) {
    motivo = "pedidoId inválido";
    return false;
  }
  pedidoId = lido;
  return true;
}

bool xlValidarRespostaSituacao(const std::string& corpo, std::int64_t pedidoIdEsperado,
                               SituacaoBackup& situacao, std::string& motivo) {
  situacao = SituacaoBackup{};
  Json objeto;
  if (!xlLerObjeto(corpo, objeto, motivo)) return false;
  // The list of keys is closed: {"pedidoId":7,"status":"recebido","extra":1} is refused although
  // its known fields are good.
  for (const auto& item : objeto.items()) {
    if (item.key() != "pedidoId" && item.key() != "status" && item.key() != "mensagem") {
      motivo = "campo não permitido na situação do backup";
      return false;
    }
  }
  if (!objeto.contains("pedidoId") || !objeto.contains("status")) {
    motivo = "resposta sem pedidoId/status";
    return false;
  }
  SituacaoBackup lida;
  // A well-formed answer about another backup is refused as well: id 8 when 7 was expected.
  if (!xlInteiroPositivo(objeto["pedidoId"], lida.pedidoId) || lida.pedidoId != pedidoIdEsperado) {
    motivo = "pedidoId da situação não confere";
    return false;
  }
  const Json& status = objeto["status"];
  if (!status.is_string()) {
    motivo = "status inválido";
    return false;
  }
  lida.status = status.get<std::string>();
  if (lida.status != "pendente" && lida.status != "enviando" && lida.status != "recebido" &&
      lida.status != "erro") {
    motivo = "status fora da lista";
    return false;
  }
  if (objeto.contains("mensagem")) {
    // The mere presence of the key counts, so even an empty "mensagem" refuses a "pendente". With
    // "erro" the key may be missing, and the text stays "".
    if (lida.status != "erro") {
      motivo = "mensagem só é permitida em status erro";
      return false;
    }
    if (!xlTextoCampo(objeto["mensagem"], 255, lida.mensagem)) {
      motivo = "mensagem inválida";
      return false;
    }
  }
  situacao = std::move(lida);
  return true;
}

bool xlValidarRespostaAnexo(const std::string& corpo, AnexoChat& anexo, std::string& motivo) {
  anexo = AnexoChat{};
  Json objeto;
  if (!xlLerObjeto(corpo, objeto, motivo)) return false;
  AnexoChat lido;
  if (!xlValidarAnexo(objeto, "anexoId", lido, motivo)) return false;
  anexo = std::move(lido);
  return true;
}

std::string xaMensagemErroApi(const std::string& corpo) {
  if (corpo.size() > kMaiorCorpo) return {};
  Json objeto;
  if (!xlLerJson(corpo, objeto) || !objeto.is_object()) return {};
  const auto erro = objeto.find("erro");
  std::string texto;
  // The end test must precede the dereference. A missing field and a refused text both give "".
  if (erro == objeto.end() || !xlTextoCampo(*erro, 255, texto)) return {};
  return texto;
}

}  // namespace vantor
