#include "app/janelas/TextoAjustavel.h"

#include <wx/dcclient.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/textwrapper.h>
#include <wx/toplevel.h>

namespace vantor {

namespace {

// The text with line feeds where the toolkit breaks it for that width (the
// label itself then holds the lines, so its height can be measured).
class Quebrador : public wxTextWrapper {
 public:
  wxString resultado;

 protected:
  void OnOutputLine(const wxString& linha) override { resultado += linha; }
  void OnNewLine() override { resultado += '\n'; }
};

}  // namespace

TextoAjustavel::TextoAjustavel(wxWindow* pai, const wxString& texto)
    : wxStaticText(pai, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, wxST_NO_AUTORESIZE,
                   "staticText"),
      texto(texto) {
  Bind(wxEVT_SIZE, &TextoAjustavel::xAoTamanho, this);
  xQuebrar();
}

TextoAjustavel::~TextoAjustavel() { postagem.xEncerrar(); }

void TextoAjustavel::xAoTamanho(wxSizeEvent& evento) {
  evento.Skip();
  const int largura = evento.GetSize().GetWidth();
  if (largura <= 20 || largura == larguraQuebra || quebraPendente) return;
  // One deferred wrap at a time, at the width the text has when it runs: a
  // wrap lays the window out again, which sends every text in it a size
  // event; a call per event would wrap each text again for each of them.
  quebraPendente = true;
  postagem.xPostar([this] {
    quebraPendente = false;
    if (GetSize().GetWidth() != larguraQuebra) xQuebrar();
  });
}

void TextoAjustavel::xQuebrar() {
  const int largura = GetSize().GetWidth();
  if (largura <= 20) {
    SetLabel(texto);
    return;
  }
  larguraQuebra = largura;
  ++quebras;
  Quebrador quebrador;
  quebrador.Wrap(this, texto, largura);
  SetLabel(quebrador.resultado);
  wxClientDC dc(this);
  dc.SetFont(GetFont());
  wxCoord w = 0, h = 0;
  dc.GetMultiLineTextExtent(GetLabel(), &w, &h);
  InvalidateBestSize();
  SetMinSize(wxSize(-1, h + 2));
  for (wxWindow* ancestral = GetParent(); ancestral != nullptr;
       ancestral = ancestral->GetParent()) {
    ancestral->InvalidateBestSize();
    if (ancestral->GetSizer() != nullptr) ancestral->Layout();
    if (auto* rolavel = dynamic_cast<wxScrolledWindow*>(ancestral)) rolavel->FitInside();
    if (ancestral->IsTopLevel()) break;
  }
}

}  // namespace vantor
