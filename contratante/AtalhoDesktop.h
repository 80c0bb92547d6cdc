#pragma once

// Desktop shortcuts as ".desktop" files (Desktop Entry format): the fields the
// services of the maker's systems read and write, and the quoting rules of the
// Exec key, so that a path with blanks or quotes survives the round trip.

#include <string>
#include <vector>

namespace vantor::contratante {

struct AtalhoDesktop {
  std::string nome;                  // Name
  std::string comentario;            // Comment
  std::vector<std::string> comando;  // Exec, split into the program and its arguments
  std::string pastaTrabalho;         // Path
  std::string icone;                 // Icon
};

// Reads the group "[Desktop Entry]". False when the text has no such group or
// no Type=Application; fields it lacks stay empty. An Exec that cannot be
// split (an unclosed quote) leaves `comando` empty.
bool xlLerAtalho(const std::string& texto, AtalhoDesktop& atalho);

// The whole file: Type=Application, Version, Name, Comment, Exec (each
// argument quoted when needed), Path, Icon, Terminal=false. False when a field
// holds a line break or a control byte (it could not be written as one key).
bool xlEscreverAtalho(const AtalhoDesktop& atalho, std::string& texto, std::string& erro);

}  // namespace vantor::contratante
