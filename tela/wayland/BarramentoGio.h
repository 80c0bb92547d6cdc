#pragma once

// The session bus as the desktop portal's clients here open it (GIO).

#include <gio/gio.h>

#include <string>

namespace vantor {

// GLib's error text (freed here); "erro desconhecido" without one.
std::string xaErroGio(GError* e);

// A private connection to the session bus at `endereco` ("" for this
// session's own), which the caller closes and unrefs; null with the reason
// in erro (also without a session bus: nothing then starts one).
GDBusConnection* xoConectarBarramentoSessao(const std::string& endereco, std::string& erro);

}  // namespace vantor
