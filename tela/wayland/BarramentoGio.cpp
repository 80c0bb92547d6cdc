/*
 * Opens a private session-bus connection and turns GLib errors into text. An explicit address is
 * used as given; otherwise the session's own is looked up first, and a failure at any step returns
 * null with the reason.
 */
#include "tela/wayland/BarramentoGio.h"

#include "base/BarramentoSessao.h"

namespace vantor {

std::string xaErroGio(GError* e) {
  std::string texto = e != nullptr && e->message != nullptr ? e->message : "erro desconhecido";
  // Takes ownership of the error, so the caller must not touch or free it afterwards.
  if (e != nullptr) g_error_free(e);
  return texto;
}

GDBusConnection* xoConectarBarramentoSessao(const std::string& endereco, std::string& erro) {
  GError* e = nullptr;
  gchar* padrao = nullptr;
  if (endereco.empty()) {
    if (!xlHaBarramentoSessao()) {
      erro = "sem barramento de sessão";
      return nullptr;
    }
    padrao = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &e);
    if (padrao == nullptr) {
      erro = "barramento de sessão: " + xaErroGio(e);
      return nullptr;
    }
  }
  GDBusConnection* c = g_dbus_connection_new_for_address_sync(
      padrao != nullptr ? padrao : endereco.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &e);
  g_free(padrao);
  if (c == nullptr) {
    erro = "barramento de sessão: " + xaErroGio(e);
    return nullptr;
  }
  // With this flag set, GIO would end the whole process when the bus goes away.
  g_dbus_connection_set_exit_on_close(c, FALSE);
  return c;
}

}  // namespace vantor
