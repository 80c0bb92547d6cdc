#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

namespace vantor {

// The one strict reader of JSON received from outside (server messages, API
// answers, the attendant's commands, package descriptors) and the checks of
// single values that every wire format shares. Nothing here throws for bad
// input.

// Deepest nesting of arrays and objects accepted in a received text. Ours
// never go beyond a few levels; the bound keeps parsing, copying and printing
// of hostile input away from the stack's end.
inline constexpr int kProfundidadeMaximaJson = 32;

// True when no array or object of the text lies deeper than
// kProfundidadeMaximaJson (the outermost value is level 1). Looks only at the
// brackets outside strings, so it runs before the value is built.
bool xlProfundidadeJsonAceita(const std::string& texto);

// One strict JSON value: no comments, nothing after the value but white
// space, no NUL byte anywhere, strings in valid UTF-8. False for a syntax error and for nesting
// deeper than kProfundidadeMaximaJson; `erro` then says which of the two
// (kErroJsonAninhado or "JSON inválido").
inline constexpr const char* kErroJsonAninhado = "JSON aninhado demais";
bool xlLerJson(const std::string& texto, nlohmann::json& valor, std::string& erro);
bool xlLerJson(const std::string& texto, nlohmann::json& valor);

// The member's value, or null when the object lacks it or is not an object
// (null is refused by every check below).
const nlohmann::json& xoCampo(const nlohmann::json& objeto, const char* nome);

// The object holds exactly `chaves`, `chaveLivre` apart (allowed, never
// required). A surplus key ("campo não permitido") is reported before a
// missing one ("campo obrigatório ausente: " + the smallest missing key).
bool xlCamposExatos(const nlohmann::json& objeto, const std::set<std::string>& chaves,
                    const std::string& chaveLivre, std::string& erro);
// The same with "tipo" as the free key, as in every server message.
bool xlCamposExatos(const nlohmann::json& objeto, const std::set<std::string>& chaves,
                    std::string& erro);

// An integer number (signed or unsigned; no fraction, no exponent, so 640.0
// is refused) of minimo..maximo. An unsigned value beyond the signed 64-bit
// range is refused, never wrapped. `saida` is written only on success.
bool xlInteiroFaixa(const nlohmann::json& valor, std::int64_t minimo, std::int64_t maximo,
                    std::int64_t& saida);
bool xlInteiroFaixa(const nlohmann::json& valor, int minimo, int maximo, int& saida);
// An integer number of 1..4294967295 (an id); `saida` is written only on success.
bool xlInteiroPositivo(const nlohmann::json& valor, std::int64_t& saida);
// An integer number of 0..maximo; `saida` is written only on success.
bool xlInteiroAte(const nlohmann::json& valor, std::int64_t maximo, std::int64_t& saida);

// A string of minimo..maximo bytes of 0x20..0x7E, plus TAB, LF and CR when
// `quebras`; `saida` is written only on success.
bool xlTextoAscii(const nlohmann::json& valor, std::size_t minimo, std::size_t maximo, bool quebras,
                  std::string& saida);
// A display text of 1..maximo characters (xlTextoExibivelValido). A string is
// copied into `saida` before it is checked.
bool xlTextoCampo(const nlohmann::json& valor, unsigned maximo, std::string& saida);
// A boolean; `saida` is written only on success.
bool xlBooleano(const nlohmann::json& valor, bool& saida);

}  // namespace vantor
