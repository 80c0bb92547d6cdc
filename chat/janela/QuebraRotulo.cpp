#include "chat/janela/QuebraRotulo.h"

#include <wx/arrstr.h>
#include <wx/dcclient.h>
#include <wx/tokenzr.h>
#include <wx/window.h>

namespace vantor {

namespace {

// One paragraph (no line feed) broken greedily at `largura`.
wxString xaQuebrarParagrafo(wxDC& dc, wxString resto, int largura) {
  wxString resultado;
  while (true) {
    wxArrayInt larguras;
    if (resto.empty() || !dc.GetPartialTextExtents(resto, larguras) || larguras.empty() ||
        larguras.Last() <= largura) {
      return resultado + resto;
    }
    // How many characters fit (at least one, so that the loop ends).
    std::size_t cabem = 0;
    while (cabem < larguras.size() && larguras[cabem] <= largura) ++cabem;
    if (cabem == 0) cabem = 1;
    // The last blank within what fits (the one just after it counts), or
    // inside the word when there is none.
    std::size_t corte = cabem;
    for (std::size_t i = cabem; i > 0; --i) {
      if (resto[i] == ' ') {
        corte = i;
        break;
      }
    }
    wxString linha = resto.Left(corte);
    linha.Trim(true);
    resultado += linha + '\n';
    resto = resto.Mid(corte);
    resto.Trim(false);
  }
}

}  // namespace

wxString xaQuebrarParaLargura(wxWindow* rotulo, const wxString& texto, int largura) {
  if (largura <= 0) return texto;
  wxClientDC dc(rotulo);
  dc.SetFont(rotulo->GetFont());
  wxString resultado;
  const wxArrayString paragrafos = wxSplit(texto, '\n', '\0');
  for (std::size_t i = 0; i < paragrafos.size(); ++i) {
    if (i > 0) resultado += '\n';
    resultado += xaQuebrarParagrafo(dc, paragrafos[i], largura);
  }
  return resultado;
}

wxSize xoTamanhoTexto(wxWindow* rotulo, const wxString& texto) {
  wxClientDC dc(rotulo);
  dc.SetFont(rotulo->GetFont());
  wxCoord largura = 0, altura = 0;
  dc.GetMultiLineTextExtent(texto.empty() ? wxString(" ") : texto, &largura, &altura);
  return wxSize(texto.empty() ? 0 : largura, altura);
}

}  // namespace vantor
