#pragma once

// Pieces of the desktop-entry format (the .desktop files of menus, desktop
// shortcuts and session autostart) shared by whoever writes or reads one.

#include <string>
#include <utility>
#include <vector>

namespace vantor {

// A string value with the format's escapes: backslash, LF, tab, CR, and a
// leading blank (which a reader would otherwise drop).
std::string xaEscaparValorDesktop(const std::string& texto);
// Undoes those escapes (and "\s") into `saida`. False when the value holds an
// unknown escape or a lone backslash at the end: a reader that accepts other
// programs' entries keeps what `saida` then holds (those kept as written).
bool xlDesescaparValorDesktop(const std::string& texto, std::string& saida);

// One argument of an Exec key: in double quotes (with \" \` \$ \\ inside)
// only when it is empty or holds a reserved character; every "%" doubled,
// since field codes begin with one.
std::string xaArgumentoExec(const std::string& argumento);

// The keys of the "[Desktop Entry]" group, in order, each with its value as
// written (escapes not undone, blanks around "=" dropped). Comments, other
// groups and lines without "=" are skipped; CRLF line ends are accepted.
// `temGrupo` tells whether the group was found at all.
std::vector<std::pair<std::string, std::string>> xoChavesEntradaDesktop(const std::string& texto,
                                                                        bool& temGrupo);

}  // namespace vantor
