/*
 * Checks the size before parsing one JSON command, then tests its members.
 */
#include "midia/TextoComando.h"

namespace vantor {

bool xlLerTextoComando(const std::string& texto, nlohmann::json& objeto, std::string& tipo) {
  if (texto.empty() || texto.size() > kTamanhoMaximoComando) return false;
  if (!xlLerJson(texto, objeto) || !objeto.is_object()) return false;
  const nlohmann::json& t = xoCampo(objeto, "t");
  if (!t.is_string()) return false;
  // Reached only on success: a false return leaves `tipo` untouched, though `objeto` may already
  // be filled.
  tipo = t.get<std::string>();
  return true;
}

bool xlSoCampos(const nlohmann::json& objeto, const std::set<std::string>& campos) {
  std::string erro;
  return xlCamposExatos(objeto, campos, "t", erro);
}

}  // namespace vantor
