/*
 * Checks pieces of parsed JSON and copies them into typed records: chat items with their
 * attachments, ICE server lists and the data of voice signals. The functions share no state, and
 * each stops at the first fault with its reason in erro. xlValidarItemChat passes an attachment on
 * to xlValidarAnexo; the other two readers stand alone. Keys are settled before values are read,
 * because operator[] on a const json object must not be given an absent key.
 */
#include "servidor/ValidacaoJson.h"

#include "base/Texto.h"
#include "base/TipoSinal.h"
#include "base/Validacao.h"

namespace vantor {

using nlohmann::json;

namespace {

// Equal to 2^32 - 1. It is the ceiling xlValidarAnexo gives for the attachment's size; the id is
// not measured against it.
constexpr std::int64_t kMaiorId = 4294967295;

// A MIME type without parameters: one "/" inside, lower-case letters, digits,
// "-", "." and "+", each half starting with a letter or a digit.
bool xlTipoMimeValido(const std::string& tipo) {
  if (tipo.empty() || tipo.size() > 100) return false;
  const std::size_t barra = tipo.find('/');
  // The slash may be neither first nor last, so both halves hold at least one character: "/png"
  // and "image/" fail here, "a/b" goes on.
  if (barra == std::string::npos || barra == 0 || barra + 1 == tipo.size()) return false;
  if (tipo.find('/', barra + 1) != std::string::npos) return false;
  const auto inicial = [](unsigned char c) { return (c >= 'a' && c <= 'z') || xlDigito(c); };
  for (std::size_t i = 0; i < tipo.size(); ++i) {
    // The slash was placed by the tests above and would fail the character test below.
    if (i == barra) continue;
    const auto c = static_cast<unsigned char>(tipo[i]);
    // These two positions start a half. In "image/svg+xml" barra is 5, so the characters at 0 and
    // 6 must be letters or digits, while the "+" at 9 may stand.
    if (i == 0 || i == barra + 1) {
      if (!inicial(c)) return false;
    } else if (!inicial(c) && c != '-' && c != '.' && c != '+') {
      return false;
    }
  }
  return true;
}

}  // namespace

bool xlValidarAnexo(const json& anexo, const char* chaveId, AnexoChat& saida, std::string& erro) {
  saida = AnexoChat{};
  if (!anexo.is_object()) {
    erro = "anexo não é objeto";
    return false;
  }
  // chaveId must not be null, since a string is built from it. Only the given name counts as the
  // id: with "anexoId", a key "id" is refused as not permitted.
  const std::string id = chaveId;
  for (const auto& item : anexo.items()) {
    const std::string& k = item.key();
    if (k != id && k != "nome" && k != "tamanho" && k != "tipo" && k != "imagem" &&
        k != "largura" && k != "altura") {
      erro = "campo não permitido no anexo";
      return false;
    }
  }
  // The dimensions are missing from this list because they are optional. The pass has to come
  // before the anexo[...] reads below, which need the key to exist.
  for (const std::string& chave : {id, std::string("imagem"), std::string("nome"),
                                   std::string("tamanho"), std::string("tipo")}) {
    if (!anexo.contains(chave)) {
      erro = "campo obrigatório ausente no anexo: " + chave;
      return false;
    }
  }
  if (!xlInteiroPositivo(anexo[id], saida.id)) {
    erro = "id do anexo inválido";
    return false;
  }
  // Both separators are refused, so "a/b.png" fails and an accepted name has no directory part.
  if (!xlTextoCampo(anexo["nome"], 120, saida.nome) ||
      saida.nome.find_first_of("/\\") != std::string::npos) {
    erro = "nome do anexo inválido";
    return false;
  }
  if (!xlInteiroAte(anexo["tamanho"], kMaiorId, saida.tamanho)) {
    erro = "tamanho do anexo inválido";
    return false;
  }
  const json& tipo = anexo["tipo"];
  if (!tipo.is_string() || !xlTipoMimeValido(tipo.get_ref<const std::string&>())) {
    erro = "tipo do anexo inválido";
    return false;
  }
  saida.tipo = tipo.get<std::string>();
  if (!anexo["imagem"].is_boolean()) {
    erro = "imagem do anexo inválido";
    return false;
  }
  saida.imagem = anexo["imagem"].get<bool>();
  const std::pair<const char*, std::int64_t*> dimensoes[] = {{"largura", &saida.largura},
                                                             {"altura", &saida.altura}};
  // Both dimensions follow one rule. An absent or null one is skipped and its field keeps the
  // value from the reset at the top.
  for (const auto& [chave, destino] : dimensoes) {
    const auto valor = anexo.find(chave);
    if (valor == anexo.end() || valor->is_null()) continue;
    std::int64_t n = 0;
    // A dimension is accepted only on an image, so a width beside "imagem": false refuses the
    // whole attachment. 100000 passes, 100001 does not.
    if (!saida.imagem || !xlInteiroPositivo(*valor, n) || n > 100000) {
      erro = std::string(chave) + " do anexo inválido";
      return false;
    }
    *destino = n;
  }
  return true;
}

bool xlValidarItemChat(const json& item, MensagemChat& saida, std::string& erro) {
  if (!item.is_object()) {
    erro = "mensagem de chat não é objeto";
    return false;
  }
  // "anexo" joins the set only when the item has it, which makes the key optional although
  // xlCamposExatos is given one fixed set.
  std::set<std::string> chaves = {"chamadoId", "id", "autor", "nomeAutor", "texto", "criadoEm"};
  if (item.contains("anexo")) chaves.insert("anexo");
  if (!xlCamposExatos(item, chaves, erro)) return false;
  const auto tipo = item.find("tipo");
  // An item may come without "tipo", but one that is present must name a chat message.
  if (tipo != item.end() && !(tipo->is_string() && *tipo == "mensagemChat")) {
    erro = "tipo inválido na mensagem de chat";
    return false;
  }
  if (!xlInteiroPositivo(item["chamadoId"], saida.chamadoId) ||
      !xlInteiroPositivo(item["id"], saida.id)) {
    erro = "chamadoId/id do chat inválido";
    return false;
  }
  const json& autor = item["autor"];
  if (!autor.is_string() || (autor != "cliente" && autor != "atendente" && autor != "sistema")) {
    erro = "autor do chat inválido";
    return false;
  }
  saida.daAtendente = autor == "atendente";
  saida.doSistema = autor == "sistema";

  const json& nomeAutor = item["nomeAutor"];
  // An empty author name is accepted without going through xlTextoCampo, and saida.nomeAutor is
  // then left as it was; this is one reason the caller must pass a default record.
  if (!nomeAutor.is_string() || (!nomeAutor.get_ref<const std::string&>().empty() &&
                                 !xlTextoCampo(nomeAutor, 120, saida.nomeAutor))) {
    erro = "nomeAutor inválido";
    return false;
  }
  // The name of a system message is checked like the others and then dropped.
  if (saida.doSistema) saida.nomeAutor.clear();

  const auto anexo = item.find("anexo");
  // A null "anexo" counts as none: temAnexo stays unset, and a system message may carry it.
  if (anexo != item.end() && !anexo->is_null()) {
    if (saida.doSistema) {
      erro = "mensagem do sistema com anexo";
      return false;
    }
    if (!xlValidarAnexo(*anexo, "id", saida.anexo, erro)) return false;
    saida.temAnexo = true;
  }

  const json& texto = item["texto"];
  std::vector<std::uint32_t> pontos;
  // The limit of 8000 is in bytes of the received UTF-8, not in characters: 4000 two-byte letters
  // fill it.
  if (!texto.is_string() || texto.get_ref<const std::string&>().size() > 8000 ||
      !xlPontosUtf8(texto.get_ref<const std::string&>(), pontos)) {
    erro = "texto do chat inválido";
    return false;
  }
  // The points are removed before xlTextoChatValido runs, so the rule is applied to the text that
  // is stored and not to the one received.
  std::erase_if(pontos, xlPontoBidiOuBom);
  saida.texto = xaTextoDePontos(pontos);
  // Emptiness is judged on the received text. One that becomes empty only through the removal
  // above still has to pass xlTextoChatValido, even with an attachment.
  const bool vazioComAnexo = texto.get_ref<const std::string&>().empty() && saida.temAnexo;
  if (!vazioComAnexo && !xlTextoChatValido(saida.texto)) {
    erro = "texto do chat inválido";
    return false;
  }

  const json& criadoEm = item["criadoEm"];
  // The date is kept in two forms: the parsed value in criadoEmData and, below, the text exactly
  // as received.
  if (!criadoEm.is_string() ||
      !xlLerDataIso(criadoEm.get_ref<const std::string&>(), saida.criadoEmData)) {
    erro = "criadoEm inválido";
    return false;
  }
  saida.criadoEm = criadoEm.get<std::string>();
  return true;
}

bool xlValidarServidoresIce(const json& valor, std::vector<ServidorIce>& saida, std::string& erro) {
  if (!valor.is_array() || valor.size() > 8) {
    erro = "iceServers inválido";
    return false;
  }
  // An empty array passes and appends nothing. With 8 servers of 8 addresses each, at most 64
  // addresses are accepted in one call.
  for (const json& servidor : valor) {
    if (!servidor.is_object() || !servidor.contains("urls")) {
      erro = "servidor ICE sem urls";
      return false;
    }
    for (const auto& item : servidor.items()) {
      if (item.key() != "urls" && item.key() != "username" && item.key() != "credential") {
        erro = "campo não permitido no servidor ICE";
        return false;
      }
    }
    const bool temUsuario = servidor.contains("username");
    // The two keys come together or not at all; a server with neither is valid and its record
    // keeps both fields at their defaults.
    if (temUsuario != servidor.contains("credential")) {
      erro = "servidor ICE com username sem credential (ou o contrário)";
      return false;
    }
    const json& urls = servidor["urls"];
    if (!urls.is_array() || urls.empty() || urls.size() > 8) {
      erro = "urls do servidor ICE inválido";
      return false;
    }
    ServidorIce registro;
    for (const json& url : urls) {
      std::string texto;
      // The test for a space applies to addresses only; username and credential below rely on
      // xlTextoAscii alone. One bad address refuses the whole list, not just its server.
      if (!xlTextoAscii(url, 6, 512, false, texto) || texto.find(' ') != std::string::npos ||
          !(xlComecaCom(texto, "turn:") || xlComecaCom(texto, "turns:") ||
            xlComecaCom(texto, "stun:"))) {
        erro = "url de servidor ICE inválida";
        return false;
      }
      registro.urls.push_back(std::move(texto));
    }
    if (temUsuario && (!xlTextoAscii(servidor["username"], 1, 512, false, registro.username) ||
                       !xlTextoAscii(servidor["credential"], 1, 512, false, registro.credential))) {
      erro = "username/credential do servidor ICE inválido";
      return false;
    }
    saida.push_back(std::move(registro));
  }
  return true;
}

bool xlValidarDadosVozRecebido(const json& dados, DadosVoz& saida, std::string& erro) {
  if (!dados.is_object() || !dados.contains("tipo") || !dados["tipo"].is_string()) {
    erro = "dados de sinalVoz sem tipo";
    return false;
  }
  // Stored before the type is accepted, so after a refusal this field may hold a type that is not
  // permitted.
  saida.tipo = dados["tipo"].get<std::string>();
  const TipoSinal tipo = xoTipoSinal(saida.tipo);
  std::set<std::string> chaves;
  switch (tipo) {
    case TipoSinal::resposta:
      chaves = {"sdp"};
      break;
    case TipoSinal::candidato:
      chaves = {"candidato", "mid"};
      break;
    case TipoSinal::mudo:
      chaves = {"ativo"};
      break;
    case TipoSinal::desligar:
      // The reason for hanging up is optional: its key is expected only when it is there, and its
      // value is checked further down.
      if (dados.contains("motivo")) chaves = {"motivo"};
      break;
    // These carry nothing but their type. The empty set makes xlCamposExatos refuse further keys.
    case TipoSinal::chamar:
    case TipoSinal::atender:
    case TipoSinal::recusar:
      break;
    default:
      erro = "tipo de sinalVoz não permitido";
      return false;
  }
  if (!xlCamposExatos(dados, chaves, erro)) return false;

  if (tipo == TipoSinal::resposta && !xlTextoAscii(dados["sdp"], 1, 20000, true, saida.sdp)) {
    erro = "sdp inválido";
    return false;
  }
  // The lower bound of 0 lets an empty candidate or mid through, whereas the sdp above needs at
  // least one character.
  if (tipo == TipoSinal::candidato &&
      (!xlTextoAscii(dados["candidato"], 0, 1000, false, saida.candidato) ||
       !xlTextoAscii(dados["mid"], 0, 64, false, saida.mid))) {
    erro = "candidato inválido";
    return false;
  }
  if (tipo == TipoSinal::mudo) {
    if (!dados["ativo"].is_boolean()) {
      erro = "ativo inválido";
      return false;
    }
    saida.ativo = dados["ativo"].get<bool>();
  }
  if (tipo == TipoSinal::desligar && dados.contains("motivo")) {
    const json& motivo = dados["motivo"];
    if (!motivo.is_string() || (motivo != "semResposta" && motivo != "quedaCliente" &&
                                motivo != "quedaAtendente" && motivo != "atendenteOcupada")) {
      erro = "motivo inválido";
      return false;
    }
    saida.motivo = motivo.get<std::string>();
  }
  return true;
}

}  // namespace vantor
