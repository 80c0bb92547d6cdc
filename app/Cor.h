#pragma once

// Colours of the maker's settings ("#RRGGBB" texts).

#include <wx/colour.h>

#include <string>

namespace vantor {

// The colour of a "#RRGGBB" text, or the fallback when the text is not one.
wxColour xoCor(const std::string& texto, const wxColour& reserva);

}  // namespace vantor
