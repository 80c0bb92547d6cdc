#pragma once

// The icons next to the clock that this desktop can show, and the factory the
// main window uses. UI thread only.

#include <memory>
#include <string>

#include "app/janelas/IconeBandeja.h"

namespace vantor {

enum class AreaNotificacao {
  nenhuma,
  indicador,  // StatusNotifierItem (GNOME with the extension, KDE, ...)
  classica,   // the toolkit's tray icon (XEmbed tray host on the X display)
};

// Whether a StatusNotifierWatcher with a host answers on the session bus
// (asked with a time limit of 2 s).
bool xlObservadorIndicadores();
// What the session offers now: a StatusNotifierItem where a watcher with a
// host runs, else the toolkit's tray icon where its host runs, else none.
AreaNotificacao xoAreaNotificacao();

// The icon of that kind; null with erro when it cannot be shown.
std::unique_ptr<IconeBandeja> xoCriarIconeIndicador(const PedidoIconeBandeja& pedido,
                                                    std::string& erro);
std::unique_ptr<IconeBandeja> xoCriarIconeClassico(const PedidoIconeBandeja& pedido,
                                                   std::string& erro);
// The icon of the kind xoAreaNotificacao() finds; null with erro
// ("nenhuma área de notificação nesta sessão", or why it failed) otherwise.
std::unique_ptr<IconeBandeja> xoCriarIconeBandeja(const PedidoIconeBandeja& pedido,
                                                  std::string& erro);

// A notice next to the clock through the desktop's notification service
// (both kinds of icon use it).
void xMostrarAvisoBandeja(wxWindow* janela, const std::string& titulo, const std::string& texto);

}  // namespace vantor
