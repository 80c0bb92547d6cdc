/*
 * Builds the controls for the systems' tasks once, then adds or removes their panel as a tab of
 * the main notebook as the customer's systems change. Messages go into a TextoAjustavel's `texto`,
 * and xQuebrar turns that into the wrapped label, so assigning `texto` alone changes nothing on
 * screen. Task progress shares one gauge and one text, where the latest call replaces what the
 * previous one showed. The constructor may stop before creating anything, which is why the methods
 * test their pointers first.
 */
#include "app/janelas/PaginaSistemas.h"

#include <wx/frame.h>
#include <wx/gauge.h>
#include <wx/notebook.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/wrapsizer.h>

#include <algorithm>

#include "app/janelas/AnfitriaoVistas.h"
#include "app/janelas/Cor.h"
#include "app/janelas/TextoAjustavel.h"
#include "app/sessao/SessaoComplementos.h"
#include "base/Configuracao.h"
#include "contratante/AcoesContratante.h"

namespace vantor {

PaginaSistemas::PaginaSistemas(SessaoComplementos& sessaoSuporte, AnfitriaoVistas& anfitriao)
    : sessao(sessaoSuporte), anfitriao(anfitriao) {
  abas = anfitriao.xoAreas().abas;
  // This tests the whole catalogue, while xlAjustarAba tests only the customer's systems: a
  // customer with none still gets a built, hidden page that can become a tab later.
  if (abas == nullptr || sessao.xoConfig().xoCatalogo().xoSistemas().empty()) return;
  const wxColour fundo = xoCor(sessao.xoFabrica().corFundo, *wxWHITE);
  pagina = new wxScrolledWindow(abas, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxVSCROLL);
  pagina->SetScrollRate(0, pagina->FromDIP(12));
  pagina->SetBackgroundColour(fundo);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  textoSituacao = new TextoAjustavel(pagina, wxString());
  sizer->Add(textoSituacao, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 8);
  textoConferencias = new TextoAjustavel(pagina, wxString());
  textoConferencias->Hide();
  sizer->Add(textoConferencias, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 8);
  sizerAcoesGerais = new wxWrapSizer(wxHORIZONTAL);
  sizer->Add(sizerAcoesGerais, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 6);
  abasSistemas = new wxNotebook(pagina, wxID_ANY);
  // Proportion 1 gives the spare height to this notebook; the other rows keep their own.
  sizer->Add(abasSistemas, 1, wxEXPAND | wxALL, 6);
  auto* caixaAndamento = new wxStaticBoxSizer(wxVERTICAL, pagina, wxString::FromUTF8("Andamento"));
  barraAndamento = new wxGauge(caixaAndamento->GetStaticBox(), wxID_ANY, 100);
  caixaAndamento->Add(barraAndamento, 0, wxEXPAND | wxALL, 6);
  textoAndamento = new TextoAjustavel(caixaAndamento->GetStaticBox(), wxString());
  caixaAndamento->Add(textoAndamento, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 6);
  sizer->Add(caixaAndamento, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 6);
  pagina->SetSizer(sizer);
  // It is already a child of the notebook but not yet one of its pages, so it must stay out of
  // sight until added.
  pagina->Hide();
  xlAjustarAba();
}

bool PaginaSistemas::xlAjustarAba() {
  if (abas == nullptr || pagina == nullptr) return false;
  const bool temSistemas =
      !sessao.xoConfig().xoCatalogo().xoSistemasDoCliente(sessao.xoSistemasCliente()).empty();
  const int indice = abas->FindPage(pagina);
  if (indice == wxNOT_FOUND && temSistemas) {
    pagina->Show();
    abas->AddPage(pagina, wxString::FromUTF8("Sistemas"), false);
  } else if (indice != wxNOT_FOUND && !temSistemas) {
    // RemovePage detaches the page without destroying it, so the control pointers stay valid and
    // the same page can return.
    abas->RemovePage(static_cast<std::size_t>(indice));
    pagina->Hide();
  }
  return temSistemas;
}

void PaginaSistemas::xTextoAndamento(const std::string& texto, const wxColour& cor) {
  // The page exists only in a main window.
  wxFrame* quadro = anfitriao.xoJanela();
  if (textoAndamento == nullptr || quadro == nullptr) return;
  // Set on every call, so a colour from an earlier message does not linger.
  textoAndamento->SetForegroundColour(cor.IsOk() ? cor : quadro->GetForegroundColour());
  textoAndamento->texto = wxString::FromUTF8(texto);
  textoAndamento->xQuebrar();
}

void PaginaSistemas::xBarraAndamento(int percentual) {
  if (barraAndamento != nullptr) barraAndamento->SetValue(std::clamp(percentual, 0, 100));
}

void PaginaSistemas::xProgressoAndamento(int percentual, const std::string& etapa) {
  xBarraAndamento(percentual);
  if (textoAndamento == nullptr) return;
  // Only the gauge is clamped: 130 fills it to 100 while the text reads "(130%)". The text keeps
  // its previous colour.
  textoAndamento->texto = wxString::FromUTF8(etapa + " (" + std::to_string(percentual) + "%)");
  textoAndamento->xQuebrar();
}

void PaginaSistemas::xPulsarAndamento(const std::string& texto) {
  if (barraAndamento != nullptr) barraAndamento->Pulse();
  xTextoAndamento(texto);
}

void PaginaSistemas::xAtualizarSituacao() {
  if (textoSituacao == nullptr || sessao.xlEncerrando()) return;
  const std::string texto = xaSituacaoContratante(sessao.xoConfig());
  textoSituacao->texto = wxString::FromUTF8(texto);
  textoSituacao->xQuebrar();
  textoSituacao->Show(!texto.empty());
  // xQuebrar laid the page out before the visibility changed, so another layout is needed to give
  // or reclaim the line's space.
  textoSituacao->GetParent()->Layout();
}

void PaginaSistemas::xMostrar() {
  if (abas == nullptr || pagina == nullptr) return;
  const int indice = abas->FindPage(pagina);
  if (indice != wxNOT_FOUND) abas->SetSelection(static_cast<std::size_t>(indice));
}

}  // namespace vantor
