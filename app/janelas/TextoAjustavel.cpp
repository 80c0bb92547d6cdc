#include "app/janelas/TextoAjustavel.h"

#include <wx/dcclient.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/textwrapper.h>
#include <wx/toplevel.h>

#include <cstddef>

namespace vantor {

namespace {

// The text with line feeds where the toolkit breaks it for that width (the
// label itself then holds the lines, so its height can be measured). The
// toolkit leaves a word wider than the line (a folder's path) whole, with
// the words after it on its line: such a line is broken again at its last
// blank that fits, else after its last '/' that fits, else after its last
// character that fits, so no line runs past the edge.
class Quebrador : public wxTextWrapper {
 public:
  Quebrador(wxWindow* janela, int largura) : janela(janela), largura(largura) {}
  wxString resultado;

 protected:
  void OnOutputLine(const wxString& linha) override {
    wxString resto = linha;
    while (resto.length() > 1 && xnLargura(resto) > largura) {
      std::size_t cabe = 1;
      while (cabe + 1 < resto.length() && xnLargura(resto.Left(cabe + 1)) <= largura) ++cabe;
      const wxString cabendo = resto.Left(cabe);
      const std::size_t branco = cabendo.find_last_of(' ');
      const std::size_t barra = cabendo.find_last_of('/');
      std::size_t corte = cabe;
      std::size_t seguinte = cabe;
      if (branco != wxString::npos && branco > 0) {
        corte = branco;  // the blank gives way to the line feed
        seguinte = branco + 1;
      } else if (barra != wxString::npos && barra > 0) {
        corte = seguinte = barra + 1;
      }
      resultado += resto.Left(corte);
      resultado += '\n';
      resto = resto.Mid(seguinte);
    }
    resultado += resto;
  }
  void OnNewLine() override { resultado += '\n'; }

 private:
  int xnLargura(const wxString& trecho) const { return janela->GetTextExtent(trecho).GetWidth(); }

  wxWindow* janela;
  int largura;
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
  Quebrador quebrador(this, largura);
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
