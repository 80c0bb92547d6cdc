/*
 * Chooses a display backend and describes the display variables, reading the environment only
 * through the caller's function and changing nothing.
 */
#include "app/desktop/BackendGrafico.h"

namespace vantor {

std::string xaBackendGrafico(const std::function<const char*(const char*)>& variavel) {
  const auto definida = [&](const char* nome) {
    const char* valor = variavel(nome);
    // An empty value counts as unset here, whereas xaDescricaoTela still shows it between quotes.
    return valor != nullptr && *valor != '\0';
  };
  if (definida("GDK_BACKEND") || !definida("DISPLAY")) return {};
  const char* sessao = variavel("XDG_SESSION_TYPE");
  // With DISPLAY=":0" and XDG_SESSION_TYPE="wayland" the result is "x11"; without DISPLAY the
  // function has already returned.
  const bool wayland =
      definida("WAYLAND_DISPLAY") || (sessao != nullptr && std::string(sessao) == "wayland");
  return wayland ? "x11" : "";
}

std::string xaDescricaoTela(const std::function<const char*(const char*)>& variavel) {
  std::string texto;
  for (const char* nome : {"DISPLAY", "WAYLAND_DISPLAY", "GDK_BACKEND"}) {
    if (!texto.empty()) texto += ", ";
    const char* valor = variavel(nome);
    texto += valor != nullptr ? std::string(nome) + "=\"" + valor + "\""
                              : std::string(nome) + " não definida";
  }
  return texto;
}

}  // namespace vantor
