#include "app/janelas/LinhaBotoesDireita.h"

namespace vantor {

// No flag: a row's last button keeps its own width, and a row starts with a
// button whatever it is.
LinhaBotoesDireita::LinhaBotoesDireita() : wxWrapSizer(wxHORIZONTAL, 0) {}

void LinhaBotoesDireita::RepositionChildren(const wxSize& minimo) {
  wxWrapSizer::RepositionChildren(minimo);
  // The toolkit lays each row out from the left: each one moves right by
  // what its buttons leave free.
  for (wxSizerItem* item : m_rows.GetChildren()) {
    wxSizer* linha = item->GetSizer();
    if (linha == nullptr || linha->IsEmpty()) continue;
    const int usada = linha->CalcMin().GetWidth();
    const int sobra = m_size.GetWidth() - usada;
    if (sobra <= 0) continue;
    linha->SetDimension(wxPoint(m_position.x + sobra, linha->GetPosition().y),
                        wxSize(usada, linha->GetSize().GetHeight()));
  }
}

}  // namespace vantor
