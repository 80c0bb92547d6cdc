#pragma once

// The lines of a label's text broken so that each fits a width in the
// label's own font: at blanks where possible, inside a word that is wider
// than the width by itself. The label then holds every line it shows, so
// the toolkit has nothing left to wrap and the label's size is the size its
// text really takes. UI thread only.

#include <wx/gdicmn.h>
#include <wx/string.h>

class wxWindow;

namespace vantor {

// `texto` with line feeds added (existing ones kept); blanks at a break are
// dropped. A width of 0 or less gives the text unchanged.
wxString xaQuebrarParaLargura(wxWindow* rotulo, const wxString& texto, int largura);

// The size the text takes in the label's font (every line).
wxSize xoTamanhoTexto(wxWindow* rotulo, const wxString& texto);

}  // namespace vantor
