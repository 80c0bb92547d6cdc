#pragma once

#include <filesystem>
#include <string>

namespace vantor {

// Start with the user's session: an XDG autostart entry,
// <XDG config>/autostart/SuporteVantor.desktop, whose Exec line starts this
// executable hidden in the notification area.

// The Exec command line: the executable's path, quoted by the Desktop Entry
// rules only when it holds a reserved character ("%" always doubled), one
// blank and "--bandeja".
std::string xaLinhaInicioComWindows(const std::string& caminho);
// Writes (true) or deletes (false) the entry for the running executable.
// Deleting an entry that is not there succeeds. erro is left alone on success.
bool xlDefinirInicioComWindows(bool ligar, std::string& erro);
// The Exec command line of the stored entry (key-file escapes undone), or ""
// when there is no entry, it cannot be read, or it is marked Hidden=true.
std::string xaInicioComWindowsGravado();

// Where the entry lives; empty with erro when the config folder is unknown.
std::filesystem::path xoArquivoInicioAutomatico(std::string& erro);
// The whole entry for an executable path; false with erro when the path
// cannot be written into a desktop entry (invalid UTF-8, control bytes).
bool xlMontarEntradaInicio(const std::string& caminho, std::string& conteudo, std::string& erro);
// The Exec command line of an entry's text, with the rules of
// xaInicioComWindowsGravado.
std::string xaLinhaDaEntradaInicio(const std::string& conteudo);

}  // namespace vantor
