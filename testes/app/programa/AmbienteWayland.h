#pragma once

// The program (and this test's X queries) on the headless GNOME Wayland
// desktop's session, as a GNOME login sets it: the desktop's bus, Wayland
// display and runtime folder, XDG_SESSION_TYPE=wayland, and XWayland's X
// display with its authority file; GDK_BACKEND unset (the program chooses).
// What was there before is put back when the object goes.

#include <map>
#include <optional>
#include <string>

#include "testes/comum/wayland/BancadaWayland.h"

namespace vantor::testes {

class AmbienteWayland {
 public:
  explicit AmbienteWayland(const BancadaWayland& bancada);
  ~AmbienteWayland();
  AmbienteWayland(const AmbienteWayland&) = delete;
  AmbienteWayland& operator=(const AmbienteWayland&) = delete;

 private:
  void xTrocar(const char* nome, const std::string* valor);
  std::map<std::string, std::optional<std::string>> anteriores;
};

}  // namespace vantor::testes
