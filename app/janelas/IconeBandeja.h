#pragma once

// The main window's icon next to the clock: its menu opens the window or ends
// the program. Which kind of icon the session can show, and whether any, is
// decided by the factory (IconeBandejaSistema.h): a StatusNotifierItem where
// a watcher runs on the session bus, else the toolkit's tray icon where a
// tray host runs on the display, else none. UI thread only: the icon is made,
// used and destroyed there, and its actions are called there, never from
// inside the icon's own event handling (so an action may destroy the icon).

#include <wx/bitmap.h>
#include <wx/iconbndl.h>
#include <wx/image.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/Fabrica.h"
#include "base/InicioAutomatico.h"

class wxWindow;

namespace vantor {

class IconeBandeja {
 public:
  // What the user chose on the icon.
  struct Acoes {
    std::function<void()> abrir;  // "Abrir o Suporte" (and the click where there is one)
    std::function<void()> sair;   // "Sair (o suporte não consegue mais pedir backup)"
  };

  // Removes the icon from the notification area.
  virtual ~IconeBandeja() = default;
  // A notice next to the icon (8 s, information icon).
  virtual void xMostrarBalao(const std::string& titulo, const std::string& texto) = 0;
};

// What an icon is made with.
struct PedidoIconeBandeja {
  wxWindow* janela = nullptr;  // the main window (parent of the notices)
  ConfigFabrica fabrica;       // brand name and colours of the picture and tooltip
  // A folder of the program's own where the icon's picture may be written
  // (the notification host of another process reads it from there).
  std::filesystem::path pasta;
  IconeBandeja::Acoes acoes;
};

// Makes the icon and shows it; null with erro when the session has no
// notification area or the icon could not be shown.
using CriadorIconeBandeja =
    std::function<std::unique_ptr<IconeBandeja>(const PedidoIconeBandeja&, std::string& erro)>;

// The menu's texts, in order (an empty text is a separator).
inline constexpr const char* kTextoAbrirBandeja = "Abrir o Suporte";
inline constexpr const char* kTextoSairBandeja = "Sair (o suporte não consegue mais pedir backup)";
// The tooltip: "Suporte " + brand name + " — pronto".
std::string xaDicaIconeBandeja(const ConfigFabrica& fabrica);

// The program's picture: the brand logo on the primary colour, `lado` pixels
// square (the primary colour alone when the logo cannot be read). The same
// picture is the window's icon and the icon next to the clock.
wxBitmap xoImagemIcone(const ConfigFabrica& fabrica, int lado);
// The same picture drawn without a display (opaque, no alpha), for a build
// step that writes the installed icons as well as for the window.
wxImage xoImagemIconeRgb(const ConfigFabrica& fabrica, int lado);
// The picture at the sizes window lists and task switchers use.
wxIconBundle xoIconesJanela(const ConfigFabrica& fabrica);
// The picture as a PNG file's bytes ("" when it cannot be encoded).
std::string xaPngIcone(const ConfigFabrica& fabrica, int lado);
// The picture for the user's icon theme, at 48 and 128 pixels (the sizes
// that fail to encode are left out).
std::vector<ImagemIconeApp> xoImagensIconeApp(const ConfigFabrica& fabrica);

}  // namespace vantor
