#include "testes/comum/gui/DisposicaoJanela.h"

#include <wx/anybutton.h>
#include <wx/checkbox.h>
#include <wx/control.h>
#include <wx/menu.h>
#include <wx/scrolwin.h>
#include <wx/statbox.h>
#include <wx/window.h>

namespace vantor::testes {

namespace {

std::string xaNome(wxWindow* janela) {
  std::string rotulo = janela->GetLabel().utf8_string();
  for (char& c : rotulo) {
    if (c == '\n') c = ' ';
  }
  if (rotulo.size() > 60) rotulo = rotulo.substr(0, 60) + "...";
  return wxString(janela->GetClassInfo()->GetClassName()).utf8_string() + " \"" + rotulo + "\"";
}

std::string xaCaixa(const wxRect& r) {
  return "(" + std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) +
         "x" + std::to_string(r.height) + ")";
}

bool xlDentro(const wxRect& fora, const wxRect& dentro) {
  return dentro.x >= fora.x && dentro.y >= fora.y && dentro.GetRight() <= fora.GetRight() &&
         dentro.GetBottom() <= fora.GetBottom();
}

// The part of the window where its children can be seen, on the screen.
wxRect xoAreaCliente(wxWindow* janela) {
  return wxRect(janela->ClientToScreen(wxPoint(0, 0)), janela->GetClientSize());
}

bool xlTemFilhaMostrada(wxWindow* janela) {
  for (wxWindow* filha : janela->GetChildren()) {
    if (filha->IsShown() && !filha->IsTopLevel()) return true;
  }
  return false;
}

// `rolando`: under a scrolled window, whose view's edges may cut containers.
void xConferir(wxWindow* pai, const wxRect& visivel, bool rolando,
               std::vector<std::string>& falhas) {
  rolando = rolando || dynamic_cast<wxScrollHelperBase*>(pai) != nullptr;
  std::vector<std::pair<wxWindow*, wxRect>> mostradas;
  for (wxWindow* filha : pai->GetChildren()) {
    if (!filha->IsShown() || filha->IsTopLevel() || dynamic_cast<wxMenuBar*>(filha) != nullptr) {
      continue;
    }
    const wxRect caixa = filha->GetScreenRect();
    if (caixa.width <= 0 || caixa.height <= 0) continue;
    if (rolando && !caixa.Intersects(visivel)) continue;  // scrolled away
    const bool controle =
        dynamic_cast<wxControl*>(filha) != nullptr && !xlTemFilhaMostrada(filha);
    // GTK places a static box's reported box below its real one by its
    // label's height: the box is judged by the controls it holds.
    const bool caixaEstatica = dynamic_cast<wxStaticBox*>(filha) != nullptr;
    if (!caixaEstatica && !xlDentro(visivel, caixa) && (!rolando || controle)) {
      falhas.push_back(xaNome(filha) + " " + xaCaixa(caixa) + " fora da área visível de " +
                       xaNome(pai) + " " + xaCaixa(visivel));
    }
    // A sizer short of room squeezes a button below the size its label
    // needs, and GTK then draws the label cut on both sides though the box
    // lies inside its parent.
    if (dynamic_cast<wxAnyButton*>(filha) != nullptr ||
        dynamic_cast<wxCheckBox*>(filha) != nullptr) {
      const wxSize preciso = filha->GetBestSize();
      if (caixa.width < preciso.x || caixa.height < preciso.y) {
        falhas.push_back(xaNome(filha) + " " + xaCaixa(caixa) + " menor que o seu rótulo pede (" +
                         std::to_string(preciso.x) + "x" + std::to_string(preciso.y) + ")");
      }
    }
    mostradas.emplace_back(filha, caixa);
    xConferir(filha, visivel.Intersect(xoAreaCliente(filha)), rolando, falhas);
  }
  for (std::size_t i = 0; i < mostradas.size(); ++i) {
    for (std::size_t j = i + 1; j < mostradas.size(); ++j) {
      const auto& [a, caixaA] = mostradas[i];
      const auto& [b, caixaB] = mostradas[j];
      if (!caixaA.Intersects(caixaB)) continue;
      // A static box whose controls are its siblings frames them.
      if ((dynamic_cast<wxStaticBox*>(a) != nullptr && xlDentro(caixaA, caixaB)) ||
          (dynamic_cast<wxStaticBox*>(b) != nullptr && xlDentro(caixaB, caixaA))) {
        continue;
      }
      falhas.push_back(xaNome(a) + " " + xaCaixa(caixaA) + " sobre " + xaNome(b) + " " +
                       xaCaixa(caixaB));
    }
  }
}

}  // namespace

std::vector<std::string> xoFalhasDisposicao(wxWindow* raiz) {
  std::vector<std::string> falhas;
  if (raiz != nullptr && raiz->IsShown()) xConferir(raiz, xoAreaCliente(raiz), false, falhas);
  return falhas;
}

}  // namespace vantor::testes
