/*
 * Fills the "Sistemas" page with the buttons of the general actions and of one tab per system, and
 * relays progress, questions and boxes for them. The page's own buttons are kept in a list of
 * plain pointers, with a second list marking those that belong to the tabs, so that a rebuild can
 * drop exactly these. Buttons made under other parents are held by weak reference instead. Both
 * kinds are enabled and disabled together. The general actions should be mounted before the tabs,
 * because the button list keeps the order of creation.
 */
#include "app/janelas/VistaSistemasJanela.h"

#include <wx/button.h>
#include <wx/frame.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/wrapsizer.h>

#include <algorithm>

#include "app/janelas/AnfitriaoVistas.h"
#include "app/janelas/Cor.h"
#include "app/janelas/PaginaSistemas.h"
#include "app/janelas/TextoAjustavel.h"
#include "dialogos/Pergunta.h"
#include "dialogos/TextoUi.h"

namespace vantor {

namespace {

// The handler owns its copy of the function, so the Botao it came from may go away once the button
// is made. An empty function gives a button whose click does nothing.
void xLigar(wxButton* botao, std::function<void()> aoClicar) {
  botao->Bind(wxEVT_BUTTON, [aoClicar = std::move(aoClicar)](wxCommandEvent&) {
    if (aoClicar) aoClicar();
  });
}

}  // namespace

VistaSistemasJanela::VistaSistemasJanela(AnfitriaoVistas& anfitriao,
                                         std::shared_ptr<PaginaSistemas> pagina,
                                         DialogosJanela dialogos)
    : anfitriao(anfitriao), pagina(std::move(pagina)), dialogos(std::move(dialogos)) {}

bool VistaSistemasJanela::xlExiste() const { return pagina->xoPagina() != nullptr; }

// Each button made here also enters botoes, which is how xHabilitarBotoes reaches it. The pointers
// are plain ones, so whoever destroys such a button must take it out of the list first, as
// xlMontarAbas does.
wxButton* VistaSistemasJanela::xoBotao(wxWindow* pai, const Botao& botao) {
  auto* b = new wxButton(pai, wxID_ANY, xoTexto(botao.rotulo));
  if (!botao.descricao.empty()) b->SetToolTip(xoTexto(botao.descricao));
  xLigar(b, botao.aoClicar);
  botoes.push_back(b);
  return b;
}

// Adds to the row without clearing it, so a second call would put its buttons after the earlier
// ones.
void VistaSistemasJanela::xMontarAcoesGerais(std::vector<Botao> gerais) {
  wxScrolledWindow* folha = pagina->xoPagina();
  wxSizer* linha = pagina->xoSizerAcoesGerais();
  if (folha == nullptr || linha == nullptr) return;
  for (const Botao& botao : gerais) linha->Add(xoBotao(folha, botao), 0, wxRIGHT | wxBOTTOM, 6);
}

// Replaces all the tabs, keeping the general buttons. For example, with 2 general buttons and 5 in
// the old tabs, botoes goes from 7 to 2, and new tabs with 3 buttons bring it to 5. Returns false
// without touching anything when the page or its notebook is absent.
bool VistaSistemasJanela::xlMontarAbas(std::vector<AbaSistema> abas) {
  wxScrolledWindow* folha = pagina->xoPagina();
  wxNotebook* abasSistemas = pagina->xoAbasSistemas();
  if (folha == nullptr || abasSistemas == nullptr) return false;
  // Holds back painting while the tabs are torn down and rebuilt. It must be matched by the Thaw
  // below, so a return added in between would leave the page frozen.
  folha->Freeze();
  // DeleteAllPages destroys the old tabs' buttons with their panels. Left in the list, they would
  // be dangling pointers for the next xHabilitarBotoes.
  botoes.erase(std::remove_if(botoes.begin(), botoes.end(),
                              [&](wxButton* b) {
                                return std::find(botoesDasAbas.begin(), botoesDasAbas.end(), b) !=
                                       botoesDasAbas.end();
                              }),
               botoes.end());
  botoesDasAbas.clear();
  abasSistemas->DeleteAllPages();

  const wxColour fundo = folha->GetBackgroundColour();
  for (const AbaSistema& aba : abas) {
    auto* painel = new wxPanel(abasSistemas, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                               wxTAB_TRAVERSAL | wxNO_BORDER);
    painel->SetBackgroundColour(fundo);
    auto* sizer = new wxBoxSizer(wxVERTICAL);

    auto* caixaBackup = new wxStaticBoxSizer(wxVERTICAL, painel, xoTexto("Backup"));
    // Controls inside the box are made children of the static box itself, not of the panel around
    // it.
    wxWindow* dentro = caixaBackup->GetStaticBox();
    for (const Botao& botao : aba.backup) {
      // The description goes under the button, not into a tool tip.
      wxButton* b = xoBotao(dentro, {botao.rotulo, std::string(), botao.aoClicar});
      caixaBackup->Add(b, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 6);
      botoesDasAbas.push_back(b);
      if (!botao.descricao.empty()) {
        auto* texto = new TextoAjustavel(dentro, xoTexto(botao.descricao));
        texto->SetForegroundColour(xoCorWx(kCorDiscreta));
        caixaBackup->Add(texto, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 6);
      }
    }
    caixaBackup->AddSpacer(6);
    sizer->Add(caixaBackup, 0, wxEXPAND | wxALL, 10);

    // A system without tools gets no empty "Ferramentas" box, whereas the backup box is made for
    // every tab.
    if (!aba.ferramentas.empty()) {
      auto* caixa = new wxStaticBoxSizer(wxVERTICAL, painel, xoTexto("Ferramentas"));
      auto* linha = new wxWrapSizer(wxHORIZONTAL);
      for (const Botao& botao : aba.ferramentas) {
        wxButton* b = xoBotao(caixa->GetStaticBox(), botao);
        linha->Add(b, 0, wxALL, 3);
        botoesDasAbas.push_back(b);
      }
      caixa->Add(linha, 0, wxEXPAND | wxALL, 3);
      sizer->Add(caixa, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    }
    painel->SetSizer(sizer);
    abasSistemas->AddPage(painel, xoTexto(aba.nome), false);
  }
  folha->Thaw();
  // Called once the new pages are in the notebook. The layout then comes before FitInside, which
  // resizes the scrollable area to the new contents.
  const bool temSistemas = pagina->xlAjustarAba();
  folha->Layout();
  folha->FitInside();
  return temSistemas;
}

void VistaSistemasJanela::xHabilitarBotoes(bool habilitados) {
  for (wxButton* botao : botoes) botao->Enable(habilitados);
  // These buttons may have been destroyed along with their parents, so each reference is tested
  // before use.
  for (const wxWeakRef<wxButton>& botao : avulsos) {
    if (botao) botao->Enable(habilitados);
  }
}

// Unlike xoBotao, this keeps the button out of botoes, where a button destroyed by its own parent
// would leave a dangling pointer.
wxButton* VistaSistemasJanela::xoBotaoAvulso(wxWindow* pai, const Botao& botao) {
  if (pai == nullptr) return nullptr;
  auto* b = new wxButton(pai, wxID_ANY, xoTexto(botao.rotulo));
  if (!botao.descricao.empty()) b->SetToolTip(xoTexto(botao.descricao));
  xLigar(b, botao.aoClicar);
  // Drops the references already emptied, so the list does not grow with each window opened and
  // closed: with 3 references, 2 of them dead, it ends at 2 after the new one is added.
  std::erase_if(avulsos, [](const wxWeakRef<wxButton>& r) { return !r; });
  avulsos.emplace_back(b);
  return b;
}

void VistaSistemasJanela::xLinhaConferencias(const std::string& texto, const CorTexto& cor) {
  TextoAjustavel* linha = pagina->xoTextoConferencias();
  if (linha == nullptr) return;
  linha->SetForegroundColour(xoCorWx(cor));
  linha->texto = xoTexto(texto);
  linha->Show();
  // Runs after the new text is in place, and the parent is laid out last because the line's size,
  // or its being shown at all, may have changed.
  linha->xQuebrar();
  linha->GetParent()->Layout();
}

void VistaSistemasJanela::xTextoAndamento(const std::string& texto, const CorTexto& cor) {
  pagina->xTextoAndamento(texto, xoCorWx(cor));
}

void VistaSistemasJanela::xBarraAndamento(int percentual) { pagina->xBarraAndamento(percentual); }

void VistaSistemasJanela::xProgressoAndamento(int percentual, const std::string& etapa) {
  pagina->xProgressoAndamento(percentual, etapa);
}

void VistaSistemasJanela::xPulsarAndamento(const std::string& texto) {
  pagina->xPulsarAndamento(texto);
}

void VistaSistemasJanela::xAtualizarSituacao() { pagina->xAtualizarSituacao(); }

void VistaSistemasJanela::xPedirAtencao() {
  pagina->xMostrar();
  if (wxFrame* quadro = anfitriao.xoJanela()) {
    // A minimised frame is restored first, so that raising it brings up a visible window.
    if (quadro->IsIconized()) quadro->Iconize(false);
    quadro->Raise();
    quadro->RequestUserAttention(wxUSER_ATTENTION_INFO);
  }
}

bool VistaSistemasJanela::xlPerguntar(const std::string& pergunta, const std::string& detalhe,
                                      const std::string& sim, const std::string& nao,
                                      bool naoPadrao) {
  // The qualified name is needed: inside the class, the plain one finds this member and hides the
  // free function.
  return vantor::xlPerguntar(anfitriao.xoJanela(), pergunta, detalhe, sim, nao, naoPadrao,
                             wxICON_QUESTION);
}

void VistaSistemasJanela::xAvisar(const std::string& titulo, const std::string& texto,
                                  bool alerta) {
  if (dialogos.avisar) dialogos.avisar(titulo, texto, alerta ? wxICON_WARNING : wxICON_INFORMATION);
}

bool VistaSistemasJanela::xlEscolherPasta(const std::string& mensagem, std::string& pasta) {
  // Without a function the answer is false, the same as a cancelled box, and pasta is left as it
  // was.
  return dialogos.escolherPasta && dialogos.escolherPasta(mensagem, pasta);
}

int VistaSistemasJanela::xnEscolherOpcao(const std::string& pergunta, const std::string& titulo,
                                         const std::vector<std::string>& opcoes) {
  // Option indexes start at 0, so -1 stands for no choice.
  return dialogos.escolherOpcao ? dialogos.escolherOpcao(pergunta, titulo, opcoes) : -1;
}

bool VistaSistemasJanela::xlEscolherParaExcluir(const ListaParaExcluir& lista,
                                                std::vector<std::string>& escolhidos) {
  return dialogos.escolherParaExcluir && dialogos.escolherParaExcluir(lista, escolhidos);
}

}  // namespace vantor
