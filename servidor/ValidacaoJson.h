#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "servidor/RegistrosServidor.h"

namespace vantor {

// ---------------------------------------------------------------------------
// Reading what the server sends. Everything here is shared by the readers of
// server messages and of HTTP API answers; none of it throws for bad input.

// Deepest nesting of arrays and objects accepted in a received text. Ours
// never go beyond a few levels; the bound keeps parsing, copying and printing
// of hostile input away from the stack's end.
inline constexpr int kProfundidadeMaximaJson = 32;

// True when no array or object of the text lies deeper than
// kProfundidadeMaximaJson (the outermost value is level 1). Looks only at the
// brackets outside strings, so it runs before the value is built.
bool xlProfundidadeJsonAceita(const std::string& texto);

// One strict JSON value: no comments, nothing after the value but white
// space, strings in valid UTF-8. False for a syntax error and for nesting
// deeper than kProfundidadeMaximaJson.
bool xlLerJson(const std::string& texto, nlohmann::json& valor);

// ---------------------------------------------------------------------------
// Checks of single values.

// The object holds exactly `chaves`, "tipo" apart (allowed, never required).
// A surplus key ("campo não permitido") is reported before a missing one
// ("campo obrigatório ausente: " + the smallest missing key).
bool xlCamposExatos(const nlohmann::json& objeto, const std::set<std::string>& chaves,
                    std::string& erro);
// A string of minimo..maximo bytes of 0x20..0x7E, plus TAB, LF and CR when
// `quebras`; `saida` is written only on success.
bool xlTextoAscii(const nlohmann::json& valor, std::size_t minimo, std::size_t maximo, bool quebras,
                  std::string& saida);
// An integer number (no fraction, no exponent) of 1..4294967295; `saida` is
// written only on success.
bool xlInteiroPositivo(const nlohmann::json& valor, std::int64_t& saida);
// An integer number of 0..maximo; `saida` is written only on success.
bool xlInteiroAte(const nlohmann::json& valor, std::int64_t maximo, std::int64_t& saida);
// A display text of 1..maximo characters (xlTextoExibivelValido). A string is
// copied into `saida` before it is checked.
bool xlTextoCampo(const nlohmann::json& valor, unsigned maximo, std::string& saida);

// ---------------------------------------------------------------------------
// Readers of the sub-objects. Each fills its output and, on false, replaces
// `erro` with the reason; a partly filled output is then not to be used.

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
