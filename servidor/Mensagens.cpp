/*
 * Builds the JSON text of the messages the program sends. Each builder checks its arguments,
 * starts an object with its "tipo", adds the fields and hands it to a common writer; an empty
 * result means that something was refused and nothing should be sent. Identifiers, chat and
 * signalling are written strictly, so bad UTF-8 refuses the message, while error and progress
 * reports replace the bad bytes so that the report still goes out. Nothing is kept between calls.
 */
#include "servidor/Mensagens.h"

#include <array>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/LeitorJson.h"
#include "base/Texto.h"
#include "base/TipoSinal.h"
#include "base/Validacao.h"

namespace vantor {

namespace {

using Json = nlohmann::json;

// Strict writing refuses a string that is not valid UTF-8; replacing writing
// puts U+FFFD in place of each bad sequence and goes on.
enum class Escrita { estrita, substituindo };

// Compact text of the object. The object type keeps its keys sorted, so they
// come out in ascending byte order. A string the strict writer refuses gives
// the empty text, like any other refused argument.
std::string xaEscrever(const Json& objeto, Escrita escrita) {
  const auto tratamento =
      escrita == Escrita::estrita ? Json::error_handler_t::strict : Json::error_handler_t::replace;
  try {
    return objeto.dump(-1, ' ', false, tratamento);
  } catch (const Json::exception&) {
    return {};
  }
}

// Also used for the inner object of the signalling messages, which has a "tipo" of its own.
Json xoMensagem(const std::string& tipo) {
  Json objeto = Json::object();
  objeto["tipo"] = tipo;
  return objeto;
}

// A message of one id and its "tipo".
std::string xaMsgId(const char* tipo, const char* chave, std::int64_t id) {
  // The id is checked before anything is built. An accepted id of 7 with "cancelarChamado" and
  // "chamadoId" gives {"chamadoId":7,"tipo":"cancelarChamado"}.
  if (!xlIdNumericoValido(id)) return {};
  Json objeto = xoMensagem(tipo);
  objeto[chave] = id;
  return xaEscrever(objeto, Escrita::estrita);
}

// A free text of the update and check reports: every control byte (LF apart
// when `manterLf`) becomes a blank, then the text is trimmed, cut to `limite`
// bytes and, when empty, replaced by `padrao`.
std::string xaTextoLivre(const std::string& texto, bool manterLf, std::size_t limite,
                         const char* padrao) {
  std::string limpo = texto;
  for (char& c : limpo) {
    // char may be signed: without the cast, the bytes of an accented letter would be negative,
    // compare below 0x20 and be blanked.
    const auto byte = static_cast<unsigned char>(c);
    // Tabs and CR become blanks even when LF is kept. Without `manterLf`, "a\tb\n" turns into "a b
    // " and, once trimmed, "a b".
    if ((byte < 0x20 || byte == 0x7F) && !(manterLf && byte == '\n')) c = ' ';
  }
  // Trimming comes first, so blanks at the start don't use up the limit.
  std::string saida = xaCortarUtf8(xaAparar(limpo), limite);
  if (saida.empty()) saida = padrao;
  return saida;
}

// The only stages a progress message may name, compared exactly and with case.
constexpr std::array<std::string_view, 5> kEtapasAtualizacao = {"aguardando", "recusado",
                                                                "andamento", "concluido", "erro"};

}  // namespace

std::string xaMsgAutenticarCliente(const std::string& token, const std::string& versaoApp,
                                   const std::string& sistemaOperacional,
                                   const std::string& nomeComputador) {
  // Nothing is built without a well-formed token. `versaoApp` isn't checked here, but the strict
  // writer refuses it if it isn't valid UTF-8.
  if (!xlHex64Valido(token)) return {};
  Json objeto = xoMensagem("autenticarCliente");
  objeto["token"] = token;
  objeto["versaoApp"] = versaoApp;
  objeto["confirmaBackup"] = true;
  objeto["confirmaGravacao"] = true;
  const std::string sistema = xaTextoInformativoLimpo(sistemaOperacional, 100);
  // The two descriptive fields are optional: when cleaning leaves nothing, the key is omitted
  // rather than sent empty.
  if (!sistema.empty()) objeto["sistemaOperacional"] = sistema;
  const std::string nome = xaTextoInformativoLimpo(nomeComputador, 100);
  if (!nome.empty()) objeto["nomeComputador"] = nome;
  return xaEscrever(objeto, Escrita::estrita);
}

std::string xaMsgEnviarChat(std::int64_t chamadoId, const std::string& texto,
                            std::int64_t anexoId) {
  // 0 stands for no attachment, so it passes here and skips the id check below; a negative value
  // is refused.
  if (!xlIdNumericoValido(chamadoId) || anexoId < 0) return {};
  const bool comAnexo = anexoId != 0;
  if (comAnexo && !xlIdNumericoValido(anexoId)) return {};
  // Text may be empty only beside an attachment. With anexoId 5 and "" the text check is skipped;
  // with anexoId 5 and some text, or with anexoId 0, the text must pass it.
  if (!(comAnexo && texto.empty()) && !xlTextoChatValido(texto)) return {};
  Json objeto = xoMensagem("enviarChat");
  objeto["chamadoId"] = chamadoId;
  // Sent even when empty, unlike "anexoId", which appears only when there is an attachment.
  objeto["texto"] = texto;
  if (comAnexo) objeto["anexoId"] = anexoId;
  return xaEscrever(objeto, Escrita::estrita);
}

std::string xaMsgChamarAtendente(std::int64_t atendenteId) {
  return xaMsgId("chamarAtendente", "atendenteId", atendenteId);
}

std::string xaMsgAvaliarAtendimento(std::int64_t chamadoId, std::int32_t nota,
                                    const std::string& comentario) {
  if (!xlIdNumericoValido(chamadoId) || nota < 1 || nota > 5) return {};
  // Only a comment already in its prepared form goes out: the builder never
  // sends a text other than the one it was given.
  std::string preparado;
  // A comment that preparing would change is refused, so the caller must prepare it beforehand. An
  // empty one is left out of the message below.
  if (!xlPrepararComentarioAvaliacao(comentario, preparado) || preparado != comentario) return {};
  Json objeto = xoMensagem("avaliarAtendimento");
  objeto["chamadoId"] = chamadoId;
  objeto["nota"] = nota;
  if (!comentario.empty()) objeto["comentario"] = comentario;
  return xaEscrever(objeto, Escrita::estrita);
}

std::string xaMsgCancelarChamado(std::int64_t chamadoId) {
  return xaMsgId("cancelarChamado", "chamadoId", chamadoId);
}

std::string xaMsgProgressoBackup(std::int64_t pedidoId, std::int32_t percentual) {
  // Out of range is refused here, not adjusted: 101 gives the empty text.
  if (!xlIdNumericoValido(pedidoId) || percentual < 0 || percentual > 100) return {};
  Json objeto = xoMensagem("progressoBackup");
  objeto["pedidoId"] = pedidoId;
  objeto["percentual"] = percentual;
  return xaEscrever(objeto, Escrita::estrita);
}

// A refusal is an answer too: `autorizado` false still produces a message, and only a bad id gives
// the empty text.
std::string xaMsgRespostaBackup(std::int64_t lote, bool autorizado) {
  if (!xlIdNumericoValido(lote)) return {};
  Json objeto = xoMensagem("respostaBackup");
  objeto["lote"] = lote;
  objeto["autorizado"] = autorizado;
  return xaEscrever(objeto, Escrita::estrita);
}

std::string xaMsgRespostaGravacao(std::int64_t chamadoId, bool autorizado) {
  if (!xlIdNumericoValido(chamadoId)) return {};
  Json objeto = xoMensagem("respostaGravacao");
  objeto["chamadoId"] = chamadoId;
  objeto["autorizado"] = autorizado;
  return xaEscrever(objeto, Escrita::estrita);
}

std::string xaMsgPararGravacao(std::int64_t chamadoId) {
  return xaMsgId("pararGravacao", "chamadoId", chamadoId);
}

std::string xaMsgErroBackup(std::int64_t pedidoId, const std::string& mensagem) {
  if (!xlIdNumericoValido(pedidoId)) return {};
  Json objeto = xoMensagem("erroBackup");
  objeto["pedidoId"] = pedidoId;
  // The receiver gets a reason even when the caller has none. The cut is at 255 bytes, not
  // characters, and control bytes stay, to be escaped by the writer.
  objeto["mensagem"] =
      mensagem.empty() ? std::string("erro desconhecido") : xaCortarUtf8(mensagem, 255);
  return xaEscrever(objeto, Escrita::substituindo);
}

std::string xaMsgAndamentoAtualizacao(std::int64_t chamadoId, std::int64_t pedidoId,
                                      const std::string& sistema, const std::string& acao,
                                      const std::string& etapa, std::int32_t percentual,
                                      const std::string& mensagem) {
  if (!xlIdNumericoValido(chamadoId) || !xlIdNumericoValido(pedidoId)) return {};
  if (!xlIdSistemaValido(sistema)) return {};
  // Ids, system, action and stage must match exactly, since the message is meaningless without
  // them; the percentage and the text below are adjusted instead of refused.
  if (acao != "atualizar" && acao != "voltar") return {};
  bool etapaConhecida = false;
  for (std::string_view nome : kEtapasAtualizacao) etapaConhecida = etapaConhecida || etapa == nome;
  if (!etapaConhecida) return {};

  Json objeto = xoMensagem("andamentoAtualizacao");
  objeto["chamadoId"] = chamadoId;
  objeto["pedidoId"] = pedidoId;
  objeto["sistema"] = sistema;
  objeto["acao"] = acao;
  objeto["etapa"] = etapa;
  // Clamped, so that a rough estimate doesn't lose the report: -1 becomes 0 and 130 becomes 100.
  objeto["percentual"] = percentual < 0 ? 0 : (percentual > 100 ? 100 : percentual);
  objeto["mensagem"] = xaTextoLivre(mensagem, false, 500, "");
  return xaEscrever(objeto, Escrita::substituindo);
}

std::string xaMsgResultadoConferencia(std::int64_t chamadoId, const std::string& titulo, bool ok,
                                      const std::string& resumo, const std::string& detalhes,
                                      const std::string& reservado) {
  if (!xlIdNumericoValido(chamadoId)) return {};
  Json objeto = xoMensagem("resultadoConferencia");
  objeto["chamadoId"] = chamadoId;
  objeto["ok"] = ok;
  objeto["titulo"] = xaTextoLivre(titulo, false, 80, "Conferência");
  objeto["resumo"] = xaTextoLivre(resumo, false, 500, "-");
  objeto["detalhes"] = xaTextoLivre(detalhes, true, 6000, "");
  objeto["reservado"] = xaTextoLivre(reservado, true, 1000, "");
  return xaEscrever(objeto, Escrita::substituindo);
}

std::string xaMsgSinalTela(std::int64_t chamadoId, const DadosSinal& dados) {
  if (!xlIdNumericoValido(chamadoId) || !xlDadosSinalValidos(dados)) return {};
  Json sinal = xoMensagem(dados.tipo);
  const TipoSinal tipo = xoTipoSinal(dados.tipo);
  // Only the fields that belong to the type are copied; for any other accepted type, the inner
  // object holds just its "tipo", whatever else `dados` contains.
  if (tipo == TipoSinal::oferta || tipo == TipoSinal::resposta) {
    sinal["sdp"] = dados.sdp;
  } else if (tipo == TipoSinal::candidato) {
    sinal["candidato"] = dados.candidato;
    sinal["mid"] = dados.mid;
  }
  Json objeto = xoMensagem("sinalTela");
  objeto["chamadoId"] = chamadoId;
  // Moved to avoid copying a long SDP; `sinal` must not be used afterwards.
  objeto["dados"] = std::move(sinal);
  return xaEscrever(objeto, Escrita::estrita);
}

std::string xaMsgSinalVoz(std::int64_t chamadoId, const DadosVoz& dados) {
  if (!xlIdNumericoValido(chamadoId) || !xlDadosVozValidos(dados)) return {};
  Json sinal = xoMensagem(dados.tipo);
  const TipoSinal tipo = xoTipoSinal(dados.tipo);
  // Differs from the screen signal: only an offer carries "sdp" here, and the mute type adds its
  // on/off state.
  if (tipo == TipoSinal::oferta) {
    sinal["sdp"] = dados.sdp;
  } else if (tipo == TipoSinal::candidato) {
    sinal["candidato"] = dados.candidato;
    sinal["mid"] = dados.mid;
  } else if (tipo == TipoSinal::mudo) {
    sinal["ativo"] = dados.ativo;
  }
  Json objeto = xoMensagem("sinalVoz");
  objeto["chamadoId"] = chamadoId;
  objeto["dados"] = std::move(sinal);
  return xaEscrever(objeto, Escrita::estrita);
}

std::string xaMsgEntradaTela(std::int64_t chamadoId, const std::string& json) {
  if (chamadoId <= 0) return {};
  Json dados;
  // The text is parsed and written again instead of being pasted in, so it can't break the outer
  // message. "[1]" is refused for not being an object, while {"x":1} ends up as the value of
  // "dados".
  if (!xlLerJson(json, dados) || !dados.is_object()) return {};
  Json objeto = xoMensagem("entradaTela");
  objeto["chamadoId"] = chamadoId;
  objeto["dados"] = std::move(dados);
  return xaEscrever(objeto, Escrita::estrita);
}

}  // namespace vantor
