#pragma once

#include <set>
#include <string>

#include "base/LeitorJson.h"

namespace vantor {

// The frame shared by the attendant's JSON texts (input commands, camera
// control): 1 to 256 bytes, one strict JSON object with a string "t".

inline constexpr std::size_t kTamanhoMaximoComando = 256;

// The text read as such an object; `tipo` is then its "t".
bool xlLerTextoComando(const std::string& texto, nlohmann::json& objeto, std::string& tipo);

// Exactly the members `campos` plus the "t" already read.
bool xlSoCampos(const nlohmann::json& objeto, const std::set<std::string>& campos);

}  // namespace vantor
