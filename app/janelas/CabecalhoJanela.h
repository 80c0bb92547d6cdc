#pragma once

// The main window's banner: the maker's logo and "Suporte <brand>" on the
// maker's colour.

#include <wx/gdicmn.h>

#include "base/Fabrica.h"

class wxPanel;
class wxWindow;

namespace vantor {

wxPanel* xoMontarCabecalho(wxWindow* pai, const ConfigFabrica& fabrica);

// The logo's size at a height of 48 pixels: width * 48 / height (integer
// division; a height of 0 counts as 1, a width below 1 becomes 1).
wxSize xoTamanhoLogo(int largura, int altura);

}  // namespace vantor
