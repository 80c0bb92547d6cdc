#pragma once

// The notification-area icon of the main window: a left click opens the
// window, the right button's menu opens it or ends the program. Without a
// tray host on the display there is no icon (IsAvailable false); the window
// then behaves as with the icon switched off. UI thread only.

#include <wx/taskbar.h>

#include <string>

#include "base/Fabrica.h"

namespace vantor {

class JanelaPrincipal;

class IconeBandeja : public wxTaskBarIcon {
 public:
  static constexpr int kIdAbrir = 6004;
  static constexpr int kIdSair = 6005;

  // Shows the icon with its tooltip. Check xlVisivel(): the icon may fail.
  IconeBandeja(JanelaPrincipal& janela, const ConfigFabrica& fabrica);
  ~IconeBandeja() override;

  bool xlVisivel() const { return visivel; }
  // A notice next to the icon (8 s, information icon).
  void xMostrarBalao(const std::string& titulo, const std::string& texto);

  // The context menu (the toolkit shows it and deletes it).
  wxMenu* CreatePopupMenu() override;

  // Where the balloon's text went, for tests.
  std::string ultimoBalao;

 private:
  JanelaPrincipal& janela;
  bool visivel = false;
};

// Whether a notification-area host runs on the display.
bool xlBandejaDisponivel();
// The icon's picture: the brand logo on the primary colour, `lado` pixels
// square (the primary colour alone when the logo cannot be read).
wxBitmap xoImagemIcone(const ConfigFabrica& fabrica, int lado);

}  // namespace vantor
