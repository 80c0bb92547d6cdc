/*
 * Runs a table of made-up environments through xaBackendGrafico, handing it the variable lookup as
 * a function, so each row sets its own variables without changing those of the test process.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "app/desktop/BackendGrafico.h"

namespace vantor {
namespace {

TEST(BackendGrafico, XWaylandSoNumaSessaoWaylandComDisplayX) {
  struct Caso {
    std::map<std::string, std::string> ambiente;
    const char* esperado;
  };
  const Caso casos[] = {
      {{{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}}, "x11"},
      {{{"XDG_SESSION_TYPE", "wayland"}, {"DISPLAY", ":1"}}, "x11"},
      // An X11 session, or a Wayland one without XWayland: the toolkit's choice.
      {{{"DISPLAY", ":0"}, {"XDG_SESSION_TYPE", "x11"}}, ""},
      {{{"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_SESSION_TYPE", "wayland"}}, ""},
      {{{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ""}}, ""},
      {{{"WAYLAND_DISPLAY", ""}, {"XDG_SESSION_TYPE", "tty"}, {"DISPLAY", ":0"}}, ""},
      // The user's own choice stays.
      {{{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}, {"GDK_BACKEND", "wayland"}}, ""},
      {{}, ""},
  };
  for (const Caso& caso : casos) {
    // An absent variable gives nullptr and one set to empty gives "", so the row with an empty
    // DISPLAY is a different input from the row without it. The pointer stays valid because the
    // case's map outlives the call.
    const auto variavel = [&](const char* nome) -> const char* {
      const auto achada = caso.ambiente.find(nome);
      return achada == caso.ambiente.end() ? nullptr : achada->second.c_str();
    };
    std::string descricao;
    // Identifies the failing row by its variables, in name order; the row with none adds no text.
    for (const auto& [nome, valor] : caso.ambiente) descricao += nome + "=" + valor + " ";
    EXPECT_EQ(xaBackendGrafico(variavel), caso.esperado) << descricao;
  }
}

}  // namespace
}  // namespace vantor
