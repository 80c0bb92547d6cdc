#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vantor {

// Start with the user's session: an XDG autostart entry,
// <XDG config>/autostart/SuporteVantor.desktop, whose Exec line starts this
// executable hidden in the notification area.

// The Exec command line: the executable's path, quoted by the Desktop Entry
// rules only when it holds a reserved character ("%" always doubled), one
// blank and "--bandeja".
std::string xaLinhaInicioComWindows(const std::string& caminho);
// The program's picture at one size, as a PNG file's bytes.
struct ImagemIconeApp {
  int lado = 0;  // pixels, square
  std::string png;
};

// Writes (true) or deletes (false) the entry for the running executable
// (the path that starts it again, xoExecutavelParaIniciar: never a file a
// package upgrade replaced). Deleting an entry that is not there succeeds.
// erro is left alone on success. With pictures, switching on also puts them
// into the user's icon theme (xoArquivoIconeApp) and the entry names the
// icon (Icon=SuporteVantor); switching off removes them too. A packaged
// install (xlInstaladoPorPacote) has the icon in the system's theme: the
// entry names it and nothing is written.
bool xlDefinirInicioComWindows(bool ligar, std::string& erro);
bool xlDefinirInicioComWindows(bool ligar, const std::vector<ImagemIconeApp>& icones,
                               std::string& erro);
// The same, saying whether the icon is installed already (`iconeInstalado`:
// the entry names it, the pictures are not written).
bool xlDefinirInicioComWindows(bool ligar, const std::vector<ImagemIconeApp>& icones,
                               bool iconeInstalado, std::string& erro);

// The icon's name in the icon theme: the application identifier.
std::string xaNomeIconeApp();
// <XDG data>/icons/hicolor/<lado>x<lado>/apps/SuporteVantor.png; empty with
// erro when the data folder is unknown.
std::filesystem::path xoArquivoIconeApp(int lado, std::string& erro);
// The Exec command line of the stored entry (key-file escapes undone), or ""
// when there is no entry, it cannot be read, or it is marked Hidden=true.
std::string xaInicioComWindowsGravado();

// Where the entry lives; empty with erro when the config folder is unknown.
std::filesystem::path xoArquivoInicioAutomatico(std::string& erro);
// The whole entry for an executable path, naming the icon when `icone` is
// not empty; TryExec names the path, so that desktops skip the entry once the
// program is gone. False with erro when the path cannot be written into a
// desktop entry (invalid UTF-8, control bytes).
bool xlMontarEntradaInicio(const std::string& caminho, std::string& conteudo, std::string& erro,
                           const std::string& icone = {});
// The Exec command line of an entry's text, with the rules of
// xaInicioComWindowsGravado.
std::string xaLinhaDaEntradaInicio(const std::string& conteudo);

}  // namespace vantor
