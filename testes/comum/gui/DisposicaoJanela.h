#pragma once

// What a user sees of a window's layout, checked from the toolkit's own
// boxes of its controls: every shown control whole inside the visible part
// of its parent (not cut by an edge, not pushed out of sight), and no two
// shown controls of one parent on top of each other, and no button squeezed
// below the size its label needs.

#include <string>
#include <vector>

class wxWindow;

namespace vantor::testes {

// One line per fault under `raiz` (itself not checked against its own
// parent), naming the controls by class and label; empty when the layout
// holds. Inside a scrolled window the view's edges may cut what holds other
// controls (a panel, a notebook, a box): there the check is that no control
// of its own (a button, a text, a gauge) is cut, while one wholly out of the
// view is scrolled away. Controls without area are passed over; a static
// box is judged by the controls inside it (GTK reports its box shifted).
std::vector<std::string> xoFalhasDisposicao(wxWindow* raiz);

}  // namespace vantor::testes
