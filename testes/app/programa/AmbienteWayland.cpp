/*
 * Moves the process into a desktop session's environment for the lifetime of one object: the
 * constructor passes each variable through a swap that records the old state first, and the
 * destructor replays that record.
 */
#include "testes/app/programa/AmbienteWayland.h"

#include <cstdlib>

namespace vantor::testes {

AmbienteWayland::AmbienteWayland(const BancadaWayland& bancada) {
  const std::string wayland = "wayland";
  xTrocar("DISPLAY", &bancada.x11);
  xTrocar("XAUTHORITY", bancada.xauthority.empty() ? nullptr : &bancada.xauthority);
  xTrocar("WAYLAND_DISPLAY", &bancada.wayland);
  xTrocar("XDG_RUNTIME_DIR", &bancada.runtime);
  xTrocar("XDG_SESSION_TYPE", &wayland);
  xTrocar("DBUS_SESSION_BUS_ADDRESS", &bancada.barramento);
  xTrocar("GDK_BACKEND", nullptr);
}

AmbienteWayland::~AmbienteWayland() {
  for (const auto& [nome, valor] : anteriores) {
    if (valor)
      setenv(nome.c_str(), valor->c_str(), 1);
    else
      unsetenv(nome.c_str());
  }
}

void AmbienteWayland::xTrocar(const char* nome, const std::string* valor) {
  const char* antes = std::getenv(nome);
  // Copied before setenv, which may invalidate getenv's pointer; nullopt marks a variable that was
  // absent, so it is unset again instead of left empty.
  anteriores[nome] = antes != nullptr ? std::optional<std::string>(antes) : std::nullopt;
  if (valor != nullptr)
    setenv(nome, valor->c_str(), 1);
  else
    unsetenv(nome);
}

}  // namespace vantor::testes
