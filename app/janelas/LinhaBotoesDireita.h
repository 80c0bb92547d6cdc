#pragma once

// A row of buttons against the right edge that breaks onto further rows when
// its width does not hold them all: the buttons keep their order, each row is
// right-aligned, and the last button is always at the bottom right. Added to
// its parent sizer expanding, so that it knows the width it has.

#include <wx/wrapsizer.h>

namespace vantor {

class LinhaBotoesDireita : public wxWrapSizer {
 public:
  LinhaBotoesDireita();

  void RepositionChildren(const wxSize& minimo) override;
};

}  // namespace vantor
