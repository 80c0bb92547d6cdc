/*
 * Picks "x11" for a Wayland session that also offers an X display, and nothing when GDK_BACKEND is
 * already set or DISPLAY is missing or empty.
 */
#include "app/BackendGrafico.h"

namespace vantor {

std::string xaBackendGrafico(const std::function<const char*(const char*)>& variavel) {
  const auto definida = [&](const char* nome) {
    const char* valor = variavel(nome);
    return valor != nullptr && *valor != '\0';
  };
  if (definida("GDK_BACKEND") || !definida("DISPLAY")) return {};
  const char* sessao = variavel("XDG_SESSION_TYPE");
  const bool wayland =
      definida("WAYLAND_DISPLAY") || (sessao != nullptr && std::string(sessao) == "wayland");
  return wayland ? "x11" : "";
}

}  // namespace vantor
