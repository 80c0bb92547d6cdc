#pragma once

#include <string>
#include <vector>

#include "base/LeitorJson.h"
#include "servidor/RegistrosServidor.h"

namespace vantor {

// Readers of the sub-objects that server messages and API answers share.
// Each fills its output and, on false, replaces `erro` with the reason; a
// partly filled output is then not to be used.

// One chat item; `saida` is expected to be a default record.
bool xlValidarItemChat(const nlohmann::json& item, MensagemChat& saida, std::string& erro);
// One attachment, its id under `chaveId` ("id" in a chat item, "anexoId" in
// the upload answer). `saida` is reset first.
bool xlValidarAnexo(const nlohmann::json& anexo, const char* chaveId, AnexoChat& saida,
                    std::string& erro);
// The "iceServers" of "chamadoAceito"; appends one record per server.
bool xlValidarServidoresIce(const nlohmann::json& valor, std::vector<ServidorIce>& saida,
                            std::string& erro);
// The "dados" of a received "sinalVoz".
bool xlValidarDadosVozRecebido(const nlohmann::json& dados, DadosVoz& saida, std::string& erro);

}  // namespace vantor
