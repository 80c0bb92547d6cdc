// The main window's calls that hand over to what builds each piece: the
// attendant's drawing (DesenhoAtendente), the "Sistemas" page (the maker's
// systems part) and the banner (CabecalhoJanela).

#include <wx/button.h>
#include <wx/panel.h>

#include "app/janelas/CabecalhoJanela.h"
#include "app/janelas/JanelaPrincipal.h"
#include "app/janelas/VistaSistemasJanela.h"
#include "app/partes/ComplementoSistemas.h"
#include "app/sessao/ComplementosCompostos.h"

namespace vantor {

namespace {

// The maker's systems part among those plugged in, or null.
ComplementoSistemas* xoParteSistemas(ComplementosJanela& partes) {
  if (auto* sistemas = dynamic_cast<ComplementoSistemas*>(&partes)) return sistemas;
  auto* compostos = dynamic_cast<ComplementosCompostos*>(&partes);
  return compostos == nullptr ? nullptr : compostos->xoParte<ComplementoSistemas>();
}

}  // namespace

void JanelaPrincipal::xLimparDesenho(bool peloCliente) { desenho->xLimpar(peloCliente); }

void JanelaPrincipal::xMostrarAvisoDesenho(const RegiaoCaptura& regiao) {
  desenho->xMostrarAviso(regiao);
}

void JanelaPrincipal::xMontarAbasDosSistemas() {
  if (ComplementoSistemas* sistemas = xoParteSistemas(sessao->xoComplementos())) {
    sistemas->xlMontarAbasDosSistemas();
  }
}

wxButton* JanelaPrincipal::xoBotaoAcao(wxWindow* pai, const AcaoContratante& acao) {
  ComplementoSistemas* sistemas = xoParteSistemas(sessao->xoComplementos());
  if (sistemas == nullptr) return nullptr;
  // The part says what the button does, its view over this window makes it
  // (a view that draws no widgets: none).
  auto* vista = dynamic_cast<VistaSistemasJanela*>(&sistemas->xoVista());
  return vista == nullptr ? nullptr : vista->xoBotaoAvulso(pai, sistemas->xoBotaoAcao(acao));
}

wxPanel* JanelaPrincipal::xoMontarCabecalho(wxWindow* pai) {
  return vantor::xoMontarCabecalho(pai, fabrica);
}

}  // namespace vantor
