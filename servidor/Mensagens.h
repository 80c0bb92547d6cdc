#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/ValidacaoSinal.h"

namespace vantor {

// ---------------------------------------------------------------------------
// Messages the client sends over the WebSocket connection. Each builder
// checks its arguments and returns one compact JSON object (keys in ascending
// byte order), or the empty text when an argument is refused: the caller then
// sends nothing. Numeric ids are 1..4294967295 unless a builder says
// otherwise. The builders keep no state, do no I/O and never throw for an
// argument value.

// Login of the connection. `sistemaOperacional` and `nomeComputador` are
// cleaned to at most 100 characters and left out when nothing remains.
std::string xaMsgAutenticarCliente(const std::string& token, const std::string& versaoApp,
                                   const std::string& sistemaOperacional,
                                   const std::string& nomeComputador);
// A chat message; anexoId 0 means no attachment, and with an attachment the
// text may be empty.
std::string xaMsgEnviarChat(std::int64_t chamadoId, const std::string& texto, std::int64_t anexoId);
std::string xaMsgChamarAtendente(std::int64_t atendenteId);
// nota 1..5; the comment is "" or already in its prepared form.
std::string xaMsgAvaliarAtendimento(std::int64_t chamadoId, std::int32_t nota,
                                    const std::string& comentario);
std::string xaMsgCancelarChamado(std::int64_t chamadoId);
// percentual 0..100 (refused outside).
std::string xaMsgProgressoBackup(std::int64_t pedidoId, std::int32_t percentual);
std::string xaMsgRespostaBackup(std::int64_t lote, bool autorizado);
std::string xaMsgRespostaGravacao(std::int64_t chamadoId, bool autorizado);
std::string xaMsgPararGravacao(std::int64_t chamadoId);
// The message is cut to 255 bytes; "" becomes "erro desconhecido"; invalid
// UTF-8 goes out as U+FFFD.
std::string xaMsgErroBackup(std::int64_t pedidoId, const std::string& mensagem);

// ---------------------------------------------------------------------------
// Update progress and check reports. Their free texts never make them refuse:
// control bytes become blanks (LF stays in "detalhes" and "reservado"), the
// text is trimmed, cut to its byte limit and, where the field has one,
// replaced by its default when empty; invalid UTF-8 goes out as U+FFFD.

// acao "atualizar" or "voltar"; etapa "aguardando", "recusado", "andamento",
// "concluido" or "erro"; percentual is clamped to 0..100.
std::string xaMsgAndamentoAtualizacao(std::int64_t chamadoId, std::int64_t pedidoId,
                                      const std::string& sistema, const std::string& acao,
                                      const std::string& etapa, std::int32_t percentual,
                                      const std::string& mensagem);
std::string xaMsgResultadoConferencia(std::int64_t chamadoId, const std::string& titulo, bool ok,
                                      const std::string& resumo, const std::string& detalhes,
                                      const std::string& reservado);

// ---------------------------------------------------------------------------
// Remote-screen and voice signalling. The record must pass its signal rule;
// "dados" then holds only the keys of the signal's kind.
std::string xaMsgSinalTela(std::int64_t chamadoId, const DadosSinal& dados);
std::string xaMsgSinalVoz(std::int64_t chamadoId, const DadosVoz& dados);

// Remote-screen data relayed through the server: `json` must be one JSON
// object, written again in compact sorted form. Any positive chamadoId.
std::string xaMsgEntradaTela(std::int64_t chamadoId, const std::string& json);

}  // namespace vantor
