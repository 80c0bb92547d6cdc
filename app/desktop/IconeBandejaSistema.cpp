/*
 * Finds which kind of tray icon the session can show and creates it. xoCriarIconeBandeja detects
 * the kind afresh on each call, asking the session bus first and the toolkit second, then passes
 * the request to that kind's factory. If that factory fails, its null and error text are returned
 * as they are, without trying the other kind.
 */
#include "app/desktop/IconeBandejaSistema.h"

#include <gio/gio.h>
#include <wx/notifmsg.h>
#include <wx/taskbar.h>

#include <string>

#include "base/BarramentoSessao.h"

namespace vantor {

bool xlObservadorIndicadores() {
  if (!xlHaBarramentoSessao()) return false;
  GError* falha = nullptr;
  GDBusConnection* barramento = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &falha);
  if (barramento == nullptr) {
    g_clear_error(&falha);
    return false;
  }
  // Blocks the caller for up to 2000 ms. The flag keeps the bus from starting a watcher just to
  // answer; an absent or silent one gives null, which counts as no host.
  GVariant* resposta = g_dbus_connection_call_sync(
      barramento, "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
      "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", "org.kde.StatusNotifierWatcher", "IsStatusNotifierHostRegistered"),
      G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, nullptr, &falha);
  g_object_unref(barramento);
  if (resposta == nullptr) {
    g_clear_error(&falha);
    return false;
  }
  GVariant* valor = nullptr;
  g_variant_get(resposta, "(v)", &valor);
  // Get wraps the property in a variant, so its type is checked before it is read as a boolean.
  const bool comHost =
      g_variant_is_of_type(valor, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(valor) != FALSE;
  g_variant_unref(valor);
  g_variant_unref(resposta);
  return comHost;
}

AreaNotificacao xoAreaNotificacao() {
  if (xlObservadorIndicadores()) return AreaNotificacao::indicador;
  if (wxTaskBarIcon::IsAvailable()) return AreaNotificacao::classica;
  return AreaNotificacao::nenhuma;
}

std::unique_ptr<IconeBandeja> xoCriarIconeBandeja(const PedidoIconeBandeja& pedido,
                                                  std::string& erro) {
  switch (xoAreaNotificacao()) {
    case AreaNotificacao::indicador:
      return xoCriarIconeIndicador(pedido, erro);
    case AreaNotificacao::classica:
      return xoCriarIconeClassico(pedido, erro);
    case AreaNotificacao::nenhuma:
      break;
  }
  erro = "nenhuma área de notificação nesta sessão";
  return nullptr;
}

void xMostrarAvisoBandeja(wxWindow* janela, const std::string& titulo, const std::string& texto) {
  wxNotificationMessage aviso(wxString::FromUTF8(titulo), wxString::FromUTF8(texto), janela,
                              wxICON_INFORMATION);
  // The timeout is in seconds.
  aviso.Show(8);
}

}  // namespace vantor
