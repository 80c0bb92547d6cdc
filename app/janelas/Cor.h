#pragma once

// Colours of the maker's settings ("#RRGGBB" texts), and the parts' text
// colours in the toolkit's form.

#include <wx/colour.h>

#include <string>

#include "app/partes/CorTexto.h"

namespace vantor {

// The colour of a "#RRGGBB" text, or the fallback when the text is not one.
wxColour xoCor(const std::string& texto, const wxColour& reserva);

// The toolkit's colour of a part's text colour (not valid for the normal
// text colour, which the controls take as theirs).
wxColour xoCorWx(const CorTexto& cor);

}  // namespace vantor
