/*
 * Builds the coloured strip at the top of a window, with an optional logo on the left and the
 * brand title in the remaining width. The logo is decoded from PNG bytes in memory and scaled to a
 * fixed height before it becomes a bitmap.
 */
#include "app/janelas/CabecalhoJanela.h"

#include <wx/mstream.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "app/janelas/Cor.h"
#include "dialogos/TextoUi.h"

namespace vantor {

// A 200x100 logo gives 96x48; a 1x100 one gives 0, raised to 1, because Rescale needs positive
// sizes.
wxSize xoTamanhoLogo(int largura, int altura) {
  const int h = altura <= 0 ? 1 : altura;
  const int w = largura * 48 / h;
  return wxSize(w < 1 ? 1 : w, 48);
}

wxPanel* xoMontarCabecalho(wxWindow* pai, const ConfigFabrica& fabrica) {
  auto* painel = new wxPanel(pai, wxID_ANY);
  painel->SetBackgroundColour(xoCor(fabrica.corPrimaria, wxColour(0, 70, 140)));
  auto* sizer = new wxBoxSizer(wxHORIZONTAL);
  if (fabrica.logoPng != nullptr && fabrica.tamanhoLogoPng > 0) {
    wxMemoryInputStream fluxo(fabrica.logoPng, fabrica.tamanhoLogoPng);
    wxImage imagem;
    // Bytes that do not decode, or a PNG handler not yet registered, leave the banner with the
    // title alone.
    if (imagem.LoadFile(fluxo, wxBITMAP_TYPE_PNG) && imagem.IsOk()) {
      const wxSize tamanho = xoTamanhoLogo(imagem.GetWidth(), imagem.GetHeight());
      imagem.Rescale(tamanho.GetWidth(), tamanho.GetHeight(), wxIMAGE_QUALITY_HIGH);
      sizer->Add(new wxStaticBitmap(painel, wxID_ANY, wxBitmap(imagem)), 0,
                 wxALIGN_CENTER_VERTICAL | wxALL, 10);
    }
  }
  auto* titulo = new wxStaticText(painel, wxID_ANY, xoTexto("Suporte " + fabrica.nomeMarca));
  titulo->SetForegroundColour(xoCor(fabrica.corTextoPrimaria, *wxWHITE));
  wxFont fonte = titulo->GetFont();
  fonte.SetPointSize(fonte.GetPointSize() + 5);
  fonte.SetWeight(wxFONTWEIGHT_BOLD);
  titulo->SetFont(fonte);
  sizer->Add(titulo, 1, wxALIGN_CENTER_VERTICAL | wxALL, 10);
  painel->SetSizer(sizer);
  return painel;
}

}  // namespace vantor
