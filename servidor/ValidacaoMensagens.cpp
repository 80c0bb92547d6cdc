/*
 * Turns the text of one server message into a typed MensagemServidor, or into a reason for
 * refusing it. xoValidarMensagemServidor checks the size, parses the JSON, finds the type's index
 * by name and calls the reader at that index in kLeitores; the reader checks the keys first and
 * then copies the values into the shared record. The names, the enum values and the readers must
 * therefore stay in the same order, which is why the reader table is generated from the
 * VANTOR_TIPOS_MENSAGEM list. Chat items, ICE servers and voice data are delegated to the readers
 * of ValidacaoJson.h. The catalogue is only consulted, and only by the two backup readers.
 */
#include "servidor/ValidacaoMensagens.h"

#include <set>
#include <string_view>

#include "base/Catalogo.h"
#include "base/TipoSinal.h"
#include "base/Validacao.h"
#include "servidor/ValidacaoJson.h"

namespace vantor {

using nlohmann::json;

namespace {

constexpr std::size_t kTamanhoMaximo = 8388608;     // "historicoChat" only
constexpr std::size_t kTamanhoMaximoComum = 65536;  // every other type

// Decides whether a received type name may be reported in tipoRecebido. A name that fails is not
// reported, and it cannot match a known type either, because xlNomesTiposValidos holds the known
// names to the same rule.
bool xlNomeParaLog(const std::string& tipo) {
  if (tipo.empty() || tipo.size() > 40) return false;
  for (char c : tipo) {
    if (!xlAlfanumerico(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// Each reader checks one type's keys and values into `m`; on false `erro`
// holds the reason.
using Leitor = bool (*)(const json& j, MensagemServidor& m, std::string& erro,
                        const Catalogo& catalogo);

// Returns false so that a reader can record its reason and refuse in a single return statement. It
// replaces whatever erro held before.
bool xlFalha(std::string& erro, const char* motivo) {
  erro = motivo;
  return false;
}

// The key must already be known to exist, as operator[] on a const object does not handle a
// missing one. Callers run xlCamposExatos or contains first.
bool xlChamadoId(const json& j, MensagemServidor& m, std::string& erro) {
  return xlInteiroPositivo(j["chamadoId"], m.chamadoId) || xlFalha(erro, "chamadoId inválido");
}

// The key set leaves out "tipo", although the entry point has already required it in the message;
// the other readers that call xlCamposExatos on the whole message do the same.
bool xlAutenticado(const json& j, MensagemServidor& m, std::string& erro, const Catalogo&) {
  if (!xlCamposExatos(j, {"clienteId", "nomeCliente"}, erro)) return false;
  if (!xlInteiroPositivo(j["clienteId"], m.clienteId)) return xlFalha(erro, "clienteId inválido");
  if (!xlTextoCampo(j["nomeCliente"], 120, m.nomeCliente))
    return xlFalha(erro, "nomeCliente inválido");
  return true;
}

bool xlListaAtendentes(const json& j, MensagemServidor& m, std::string& erro, const Catalogo&) {
  if (!xlCamposExatos(j, {"atendentes"}, erro)) return false;
  const json& lista = j["atendentes"];
  if (!lista.is_array() || lista.size() > 200) return xlFalha(erro, "atendentes inválido");
  std::set<std::int64_t> ids;
  for (const json& item : lista) {
    // Four keys in total plus the presence of these four means exactly these four. A fifth key
    // fails the count, and a misspelt one fails its contains test.
    if (!item.is_object() || item.size() != 4 || !item.contains("id") || !item.contains("nome") ||
        !item.contains("online") || !item.contains("ocupada")) {
      return xlFalha(erro, "atendente com campos inválidos");
    }
    AtendenteInfo atendente;
    // The insert runs only after the id has been read, and its second member is false for an id
    // already seen, so one repeated attendant refuses the whole list.
    if (!xlInteiroPositivo(item["id"], atendente.id) || !ids.insert(atendente.id).second) {
      return xlFalha(erro, "id de atendente inválido ou repetido");
    }
    if (!xlTextoCampo(item["nome"], 120, atendente.nome))
      return xlFalha(erro, "nome de atendente inválido");
    if (!item["online"].is_boolean() || !item["ocupada"].is_boolean()) {
      return xlFalha(erro, "online/ocupada inválido");
    }
    atendente.online = item["online"].get<bool>();
    atendente.ocupada = item["ocupada"].get<bool>();
    m.atendentes.push_back(std::move(atendente));
  }
  return true;
}

bool xlChamadoAceito(const json& j, MensagemServidor& m, std::string& erro, const Catalogo&) {
  if (!xlCamposExatos(j, {"chamadoId", "atendenteNome", "iceServers"}, erro)) return false;
  // Servers are appended to m.iceServers, which is a fresh record here. An empty array is accepted
  // and leaves the list empty.
  if (!xlValidarServidoresIce(j["iceServers"], m.iceServers, erro)) return false;
  if (!xlChamadoId(j, m, erro)) return false;
  if (!xlTextoCampo(j["atendenteNome"], 120, m.atendenteNome))
    return xlFalha(erro, "atendenteNome inválido");
  return true;
}

bool xlChamadoEmFila(const json& j, MensagemServidor& m, std::string& erro, const Catalogo&) {
  if (!xlCamposExatos(j, {"chamadoId", "posicao"}, erro) || !xlChamadoId(j, m, erro)) return false;
  // Read into a local first, so m.posicao is written only with a value that passed the limit:
  // 10000 is accepted, 10001 is not.
  std::int64_t posicao = 0;
  if (!xlInteiroPositivo(j["posicao"], posicao) || posicao > 10000)
    return xlFalha(erro, "posicao inválida");
  m.posicao = posicao;
  return true;
}

// "sessaoEncerrada" and "avaliacaoRegistrada".
bool xlSoChamado(const json& j, MensagemServidor& m, std::string& erro, const Catalogo&) {
  return xlCamposExatos(j, {"chamadoId"}, erro) && xlChamadoId(j, m, erro);
}

bool xlGerarBackup(const json& j, MensagemServidor& m, std::string& erro,
                   const Catalogo& catalogo) {
  if (!xlCamposExatos(j, {"pedidoId", "sistema", "modalidade"}, erro)) return false;
  if (!xlInteiroPositivo(j["pedidoId"], m.pedidoId)) return xlFalha(erro, "pedidoId inválido");
  const json& sistema = j["sistema"];
  if (!sistema.is_string() || !catalogo.xlSistemaValido(sistema.get_ref<const std::string&>())) {
    return xlFalha(erro, "sistema inválido");
  }
  m.sistema = sistema.get<std::string>();
  const json& modalidade = j["modalidade"];
  // The system has to be accepted and stored first, because a modality is valid only in
  // combination with its system.
  if (!modalidade.is_string() ||
      !catalogo.xlModalidadeValida(m.sistema, modalidade.get_ref<const std::string&>())) {
    return xlFalha(erro, "modalidade do backup inválida");
  }
  m.modalidade = modalidade.get<std::string>();
  return true;
}

bool xlSinalTela(const json& j, MensagemServidor& m, std::string& erro, const Catalogo&) {
  if (!xlCamposExatos(j, {"chamadoId", "dados"}, erro) || !xlChamadoId(j, m, erro)) return false;
  const json& dados = j["dados"];
  if (!dados.is_object() || !dados.contains("tipo") || !dados["tipo"].is_string()) {
    return xlFalha(erro, "dados de sinalTela sem tipo");
  }
  // A reference into the message: what is written to sinal below is already in the result, even if
  // a later check refuses it.
  DadosSinal& sinal = m.sinalTela;
  sinal.tipo = dados["tipo"].get<std::string>();
  // The client makes the offer; the attendant only answers.
  const TipoSinal tipo = xoTipoSinal(sinal.tipo);
  std::set<std::string> chaves;
  switch (tipo) {
    case TipoSinal::resposta:
      chaves = {"sdp"};
      break;
    case TipoSinal::candidato:
      chaves = {"candidato", "mid"};
      break;
    // These carry only their type, so chaves stays empty and a stray "sdp" beside "pronto" is
    // refused.
    case TipoSinal::pronto:
    case TipoSinal::fim:
    case TipoSinal::retransmitir:
      break;
    default:
      return xlFalha(erro, "tipo de sinalTela não permitido");
  }
  // This checks the inner object. The keys of the message itself were checked at the top, so each
  // level is exact by itself.
  if (!xlCamposExatos(dados, chaves, erro)) return false;
  if (tipo == TipoSinal::resposta && !xlTextoAscii(dados["sdp"], 1, 20000, true, sinal.sdp)) {
    return xlFalha(erro, "sdp inválido");
  }
  // Same bounds as in the voice signals: candidate and mid may be empty, up to 1000 and 64
  // characters.
  if (tipo == TipoSinal::candidato &&
      (!xlTextoAscii(dados["candidato"], 0, 1000, false, sinal.candidato) ||
       !xlTextoAscii(dados["mid"], 0, 64, false, sinal.mid))) {
    return xlFalha(erro, "candidato inválido");
  }
  return true;
}

// The order of the chain matters: j["dados"] may be read only once xlCamposExatos has found the
// key. The first failing step leaves its own reason in erro.
bool xlSinalVoz(const json& j, MensagemServidor& m, std::string& erro, const Catalogo&) {
  return xlCamposExatos(j, {"chamadoId", "dados"}, erro) && xlChamadoId(j, m, erro) &&
         xlValidarDadosVozRecebido(j["dados"], m.sinalVoz, erro);
}

bool xlErro(const json& j, MensagemServidor& m, std::string& erro, const Catalogo&) {
  // "chamadoId" may come only with the two codes that concern one call.
  const auto codigo = j.find("codigo");
  // Without one of these codes, "chamadoId" is not added to the expected keys and the message is
  // refused for carrying it. With one of them it remains optional. The code is looked at before
  // the key check, so its presence and type are tested here as well.
  const bool deChamado = codigo != j.end() && codigo->is_string() &&
                         (*codigo == "sinalVozInvalido" || *codigo == "avaliacaoInvalida") &&
                         j.contains("chamadoId");
  std::set<std::string> chaves = {"codigo", "mensagem"};
  if (deChamado) chaves.insert("chamadoId");
  if (!xlCamposExatos(j, chaves, erro)) return false;
  if (!j["codigo"].is_string() || !xlCodigoErroValido(j["codigo"].get_ref<const std::string&>())) {
    return xlFalha(erro, "codigo inválido");
  }
  // An absent id leaves m.chamadoId at its default, which is how a general error differs from one
  // about a call.
  if (deChamado && !xlChamadoId(j, m, erro)) return false;
  m.codigo = j["codigo"].get<std::string>();
  if (!xlTextoCampo(j["mensagem"], 255, m.mensagem)) return xlFalha(erro, "mensagem inválida");
  return true;
}

// Nothing is copied. The empty key set still matters, as a ping with extra fields is refused.
bool xlPing(const json& j, MensagemServidor&, std::string& erro, const Catalogo&) {
  return xlCamposExatos(j, {}, erro);
}

// The message is itself the chat item, so xlValidarItemChat checks all its keys. The item ends up
// as the single entry of mensagensChat, the list that xlHistoricoChat fills too.
bool xlMensagemChat(const json& j, MensagemServidor& m, std::string& erro, const Catalogo&) {
  MensagemChat item;
  if (!xlValidarItemChat(j, item, erro)) return false;
  m.chamadoId = item.chamadoId;
  m.mensagensChat.push_back(std::move(item));
  return true;
}

bool xlHistoricoChat(const json& j, MensagemServidor& m, std::string& erro, const Catalogo&) {
  if (!xlCamposExatos(j, {"chamadoId", "mensagens"}, erro) || !xlChamadoId(j, m, erro))
    return false;
  const json& mensagens = j["mensagens"];
  if (!mensagens.is_array() || mensagens.size() > 200) return xlFalha(erro, "mensagens inválido");
  // Ids must be unique within one history. Nothing is compared with messages received earlier.
  std::set<std::int64_t> ids;
  for (const json& elemento : mensagens) {
    MensagemChat item;
    // The item's reason goes into its own string so that it can be prefixed, which tells a bad
    // history entry from a bad single message.
    std::string motivo;
    if (!xlValidarItemChat(elemento, item, motivo)) {
      erro = "histórico: " + motivo;
      return false;
    }
    // Each item repeats the call it belongs to, and it must be the call of the envelope. One
    // foreign or repeated item refuses the whole history.
    if (item.chamadoId != m.chamadoId || !ids.insert(item.id).second) {
      return xlFalha(erro, "histórico: chamadoId diferente ou id repetido");
    }
    m.mensagensChat.push_back(std::move(item));
  }
  return true;
}

bool xlAtualizarVersao(const json& j, MensagemServidor& m, std::string& erro, const Catalogo&) {
  if (!xlCamposExatos(j, {"chamadoId", "pedidoId", "sistema", "acao"}, erro)) return false;
  // Both ids are required and share one reason, so erro does not tell which of them failed.
  if (!xlInteiroPositivo(j["chamadoId"], m.chamadoId) ||
      !xlInteiroPositivo(j["pedidoId"], m.pedidoId)) {
    return xlFalha(erro, "chamadoId ou pedidoId inválido");
  }
  // Any well-formed id: the catalogue of this build is not consulted.
  const json& sistema = j["sistema"];
  if (!sistema.is_string() || !xlIdSistemaValido(sistema.get_ref<const std::string&>())) {
    return xlFalha(erro, "sistema inválido");
  }
  m.sistema = sistema.get<std::string>();
  const json& acao = j["acao"];
  // Only these two exact words are accepted; the comparison is case-sensitive.
  if (!acao.is_string() || (acao != "atualizar" && acao != "voltar"))
    return xlFalha(erro, "acao inválida");
  m.acao = acao.get<std::string>();
  return true;
}

bool xlSistemasCliente(const json& j, MensagemServidor& m, std::string& erro, const Catalogo&) {
  if (!xlCamposExatos(j, {"sistemas"}, erro)) return false;
  const json& lista = j["sistemas"];
  // Null returns with temSistemas and sistemas untouched, unlike an empty array, which sets
  // temSistemas below.
  if (lista.is_null()) return true;  // no restriction: every system
  if (!lista.is_array() || lista.size() > 20) return xlFalha(erro, "sistemas inválido");
  // Read by the same rules as the stored preference, through its text form.
  std::string texto;
  for (const json& item : lista) {
    if (!item.is_string()) return xlFalha(erro, "sistemas inválido");
    const std::string& id = item.get_ref<const std::string&>();
    // These values would change meaning once joined. "a,b" would read as two ids, "-" is the text
    // written below for an empty list, and an empty id would vanish: ["", "x"] would join to just
    // "x".
    if (id.empty() || id == "*" || id == "-" || id.find(',') != std::string::npos) {
      return xlFalha(erro, "sistemas inválido");
    }
    // The comma goes in only from the second id on: ["x", "y"] gives "x,y".
    if (!texto.empty()) texto += ',';
    texto += id;
  }
  // An empty array has no ids to join, so it is passed on as "-" and not as an empty text.
  if (texto.empty()) texto = "-";
  SistemasCliente sistemas;
  if (!xlLerSistemasCliente(texto, sistemas)) return xlFalha(erro, "sistemas inválido");
  // Set only after the list has been read in full, so temSistemas marks a list that was received
  // and accepted.
  m.temSistemas = true;
  m.sistemas = std::move(sistemas.ids);
  return true;
}

bool xlEntradaTela(const json& j, MensagemServidor& m, std::string& erro, const Catalogo&) {
  if (!xlCamposExatos(j, {"chamadoId", "dados"}, erro) || !xlChamadoId(j, m, erro)) return false;
  const json& dados = j["dados"];
  if (!dados.is_object()) return xlFalha(erro, "dados de entradaTela inválidos");
  // Compact, keys in byte order, UTF-8 as it is. Every parsed string is valid
  // UTF-8, so the replacing handler never has to act.
  m.mensagem = dados.dump(-1, ' ', false, json::error_handler_t::replace);
  // The limit applies to the compact form, so spaces in the received text do not count: {"a": 1}
  // is measured as the 7 bytes of {"a":1}. The keys inside "dados" are not checked here; the text
  // is handed on in m.mensagem, the field xlErro uses for its own message.
  if (m.mensagem.size() > 256) return xlFalha(erro, "entradaTela grande demais");
  return true;
}

bool xlConfirmarBackup(const json& j, MensagemServidor& m, std::string& erro,
                       const Catalogo& catalogo) {
  if (!xlCamposExatos(j, {"lote", "atendenteNome", "itens", "segundos"}, erro)) return false;
  if (!xlInteiroPositivo(j["lote"], m.lote)) return xlFalha(erro, "lote inválido");
  if (!xlTextoCampo(j["atendenteNome"], 120, m.atendenteNome))
    return xlFalha(erro, "atendenteNome inválido");
  // The ceiling of 172800 seconds is 48 hours.
  if (!xlInteiroAte(j["segundos"], 172800, m.segundos)) return xlFalha(erro, "segundos inválido");
  const json& itens = j["itens"];
  // An empty request is refused, so an accepted message has from 1 to 10 items.
  if (!itens.is_array() || itens.empty() || itens.size() > 10)
    return xlFalha(erro, "itens inválido");
  std::set<std::int64_t> pedidos;
  std::set<std::string> pares;
  for (const json& elemento : itens) {
    ItemPedidoBackup item;
    std::string motivoChaves;
    // The key check comes first because the rest of the chain reads those keys. Its detailed
    // reason stays in motivoChaves and is replaced by the general one below.
    if (!xlCamposExatos(elemento, {"pedidoId", "sistema", "modalidade"}, motivoChaves) ||
        !xlInteiroPositivo(elemento["pedidoId"], item.pedidoId) ||
        !elemento["sistema"].is_string() || !elemento["modalidade"].is_string()) {
      return xlFalha(erro, "item do pedido de backup inválido");
    }
    item.sistema = elemento["sistema"].get<std::string>();
    item.modalidade = elemento["modalidade"].get<std::string>();
    // The strings are already copied into item, and the modality is looked up together with the
    // system of the same item.
    if (!catalogo.xlSistemaValido(item.sistema) ||
        !catalogo.xlModalidadeValida(item.sistema, item.modalidade)) {
      return xlFalha(erro, "item do pedido de backup inválido");
    }
    // Two separate rules: no request id twice, and no system and modality pair twice. Items 1 and
    // 2 asking for the same pair are refused although their ids differ.
    if (!pedidos.insert(item.pedidoId).second ||
        !pares.insert(item.sistema + ":" + item.modalidade).second) {
      return xlFalha(erro, "item do pedido de backup repetido");
    }
    m.itens.push_back(std::move(item));
  }
  return true;
}

bool xlConfirmacaoBackupEncerrada(const json& j, MensagemServidor& m, std::string& erro,
                                  const Catalogo&) {
  if (!xlCamposExatos(j, {"lote", "motivo"}, erro)) return false;
  if (!xlInteiroPositivo(j["lote"], m.lote)) return xlFalha(erro, "lote inválido");
  // The reason is a closed choice of two words, so code that reads m.motivo for this type meets no
  // other value.
  const json& motivo = j["motivo"];
  if (!motivo.is_string() || (motivo != "expirado" && motivo != "invalido")) {
    return xlFalha(erro, "motivo inválido");
  }
  m.motivo = motivo.get<std::string>();
  return true;
}

bool xlPedidoGravacao(const json& j, MensagemServidor& m, std::string& erro, const Catalogo&) {
  if (!xlCamposExatos(j, {"chamadoId", "atendenteNome", "segundos"}, erro) ||
      !xlChamadoId(j, m, erro)) {
    return false;
  }
  if (!xlTextoCampo(j["atendenteNome"], 120, m.atendenteNome))
    return xlFalha(erro, "atendenteNome inválido");
  std::int64_t segundos = 0;
  // The extra test for values under 1 refuses zero, so the accepted range is 1 to 3600, an hour at
  // most. The local keeps a refused value out of m.segundos.
  if (!xlInteiroAte(j["segundos"], 3600, segundos) || segundos < 1)
    return xlFalha(erro, "segundos inválido");
  m.segundos = segundos;
  return true;
}

bool xlSituacaoGravacao(const json& j, MensagemServidor& m, std::string& erro, const Catalogo&) {
  static const std::set<std::string> situacoes = {"gravando", "encerrada", "cancelada", "recusada"};
  // Two of the keys are optional, so the allowed names are compared here one by one instead of
  // through xlCamposExatos. That is why "tipo" has to be listed, and why the required keys are
  // tested for presence below.
  for (const auto& item : j.items()) {
    const std::string& k = item.key();
    if (k != "tipo" && k != "chamadoId" && k != "situacao" && k != "gravacaoId" && k != "motivo") {
      return xlFalha(erro, "campo inesperado");
    }
  }
  // contains guards the read inside xlChamadoId.
  if (!j.contains("chamadoId") || !xlChamadoId(j, m, erro))
    return xlFalha(erro, "chamadoId inválido");
  const auto situacao = j.find("situacao");
  if (situacao == j.end() || !situacao->is_string() ||
      situacoes.count(situacao->get_ref<const std::string&>()) == 0) {
    return xlFalha(erro, "situacao inválida");
  }
  m.situacao = situacao->get<std::string>();
  const auto gravacaoId = j.find("gravacaoId");
  // An id that is present must be valid in each situation, even where it is not required.
  if (gravacaoId != j.end() && !xlInteiroPositivo(*gravacaoId, m.gravacaoId)) {
    return xlFalha(erro, "gravacaoId inválido");
  }
  // Only a recording in progress must bring its id; the other three situations may omit it, and
  // m.gravacaoId then keeps its default.
  if (m.situacao == "gravando" && gravacaoId == j.end()) return xlFalha(erro, "gravacaoId ausente");
  const auto motivo = j.find("motivo");
  if (motivo != j.end()) {
    // Up to 40 unaccented letters, checked below. An empty reason passes, since the loop has
    // nothing to refuse.
    if (!motivo->is_string() || motivo->get_ref<const std::string&>().size() > 40) {
      return xlFalha(erro, "motivo inválido");
    }
    for (char c : motivo->get_ref<const std::string&>()) {
      if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
        return xlFalha(erro, "motivo inválido");
    }
    m.motivo = motivo->get<std::string>();
  }
  return true;
}

// The reader of each type, indexed by code, from the one list of types.
constexpr Leitor kLeitores[] = {
#define VANTOR_TIPO_LEITOR(nome, leitor) leitor,
    VANTOR_TIPOS_MENSAGEM(VANTOR_TIPO_LEITOR)
#undef VANTOR_TIPO_LEITOR
};

// Every name is one xlNomeParaLog accepts, and no two are the same.
consteval bool xlNomesTiposValidos() {
  // Runs while compiling, so a bad or repeated name in the list stops the build instead of leaving
  // a type that can never be reached.
  for (std::size_t i = 0; i < kQuantidadeTiposMensagem; ++i) {
    const std::string_view nome = kNomesTiposMensagem[i];
    if (nome.empty() || nome.size() > 40) return false;
    for (const char c : nome) {
      if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) {
        return false;
      }
    }
    // Comparing with the earlier names only is enough, because each pair is met once, when its
    // later member is reached.
    for (std::size_t k = 0; k < i; ++k) {
      if (kNomesTiposMensagem[k] == nome) return false;
    }
  }
  return true;
}
// The entry point uses one index for both tables, so a reader table of another length would be
// read past its end or leave readers unused.
static_assert(std::size(kLeitores) == kQuantidadeTiposMensagem);
static_assert(xlNomesTiposValidos(), "VANTOR_TIPOS_MENSAGEM: a name of its own for each type");

}  // namespace

ResultadoValidacao xoValidarMensagemServidor(const std::string& texto, const Catalogo& catalogo) {
  ResultadoValidacao resultado;
  // Only the larger limit can be applied yet, as the type that decides on the smaller one is still
  // unread. A "ping" of 100000 bytes passes here and is refused after parsing; a history of that
  // size goes on.
  if (texto.empty() || texto.size() > kTamanhoMaximo) {
    resultado.erro = "tamanho fora do permitido";
    return resultado;
  }
  json j;
  std::string erroLeitura;
  if (!xlLerJson(texto, j, erroLeitura)) {
    // The nesting error keeps its own text; the other parse errors are reduced to one general
    // reason.
    resultado.erro = erroLeitura == kErroJsonAninhado ? erroLeitura : "não é um objeto JSON válido";
    return resultado;
  }
  if (!j.is_object()) {
    resultado.erro = "não é um objeto JSON válido";
    return resultado;
  }
  const auto tipo = j.find("tipo");
  if (tipo == j.end() || !tipo->is_string()) {
    resultado.erro = "campo tipo ausente";
    return resultado;
  }
  const std::string& nome = tipo->get_ref<const std::string&>();
  // Set before the remaining checks, so the caller can name the type of a message that is refused
  // for its size, its fields or as unknown.
  if (xlNomeParaLog(nome)) resultado.tipoRecebido = nome;
  // Only the history may be longer than 64 KiB.
  if (texto.size() > kTamanhoMaximoComum && nome != "historicoChat") {
    resultado.erro = "tamanho fora do permitido";
    return resultado;
  }
  for (std::size_t i = 0; i < kQuantidadeTiposMensagem; ++i) {
    if (nome != kNomesTiposMensagem[i]) continue;
    // The position in the list is also the enum value, which xaNomeTipoMensagem relies on to turn
    // a type back into its name.
    resultado.mensagem.tipo = static_cast<TipoMensagem>(i);
    // On a refusal the message may be partly filled and its type is already set, so valida must be
    // looked at before mensagem is used.
    resultado.valida = kLeitores[i](j, resultado.mensagem, resultado.erro, catalogo);
    if (resultado.valida) resultado.erro.clear();
    return resultado;
  }
  // Reached only when no name matched; a known type returns from inside the loop, whether accepted
  // or not.
  resultado.erro = "tipo desconhecido";
  return resultado;
}

std::string_view xaNomeTipoMensagem(TipoMensagem tipo) {
  const auto indice = static_cast<std::size_t>(tipo);
  // A value outside the list gives an empty view instead of a read past the table.
  return indice < kQuantidadeTiposMensagem ? kNomesTiposMensagem[indice] : std::string_view();
}

}  // namespace vantor
