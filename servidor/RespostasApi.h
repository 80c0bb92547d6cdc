#pragma once

#include <cstdint>
#include <string>

#include "base/RegistrosChat.h"
#include "base/RespostaAtivacao.h"

namespace vantor {

// ---------------------------------------------------------------------------
// Answers of the support server's HTTPS API. Each validator takes the body as
// received, whatever the HTTP status, and returns true with its output filled,
// or false with a Portuguese reason in `motivo` and its output not filled.
// None throws.

// The server's state of one uploaded backup.
struct SituacaoBackup {
  std::int64_t pedidoId = 0;
  std::string status;    // "pendente", "enviando", "recebido" or "erro"
  std::string mensagem;  // with "erro" only: the server's explanation; else ""
};

// "cliente/ativar": the enrolment of this computer.
bool xlValidarRespostaAtivacao(const std::string& corpo, RespostaAtivacao& resposta,
                               std::string& motivo);
// "backup/pedido": the id of the backup request.
bool xlValidarRespostaPedido(const std::string& corpo, std::int64_t& pedidoId, std::string& motivo);
// "backup/situacao": the state of the backup of `pedidoIdEsperado`. The output
// is reset first.
bool xlValidarRespostaSituacao(const std::string& corpo, std::int64_t pedidoIdEsperado,
                               SituacaoBackup& situacao, std::string& motivo);
// "chat/anexo": the attachment stored by an upload. The output is reset first.
bool xlValidarRespostaAnexo(const std::string& corpo, AnexoChat& anexo, std::string& motivo);

// The server's explanation in an error answer ({"erro": text of 1..255
// characters}), or "" when the body holds none.
std::string xaMensagemErroApi(const std::string& corpo);

}  // namespace vantor
