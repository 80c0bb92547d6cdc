#pragma once

// The program's texts (UTF-8) as the toolkit shows them.

#include <wx/string.h>

#include <string>

namespace vantor {

inline wxString xoTexto(const std::string& utf8) { return wxString::FromUTF8(utf8); }

}  // namespace vantor
