#include "app/janelas/VistaAtualizacaoJanela.h"

#include <wx/frame.h>
#include <wx/gauge.h>
#include <wx/scrolwin.h>

#include <algorithm>

#include "app/janelas/AnfitriaoVistas.h"
#include "app/janelas/Cor.h"
#include "app/janelas/PaginaSistemas.h"
#include "app/janelas/TextoAjustavel.h"
#include "app/sessao/SessaoComplementos.h"
#include "dialogos/Pergunta.h"

namespace vantor {

namespace {

// The "Andamento" box inside the visible part of the "Sistemas" page: the
// page scrolls, and the box sits under the systems' tabs, often below what
// the window shows.
void xRolarAteAndamento(SessaoComplementos& sessao, PaginaSistemas& sistemas) {
  wxScrolledWindow* pagina = sistemas.xoPagina();
  wxGauge* barra = sistemas.xoBarraAndamento();
  if (pagina == nullptr || barra == nullptr || sessao.xlEncerrando()) return;
  wxWindow* caixa = barra->GetParent();  // the box's frame holds the gauge and the text
  // The page's scrollable size as its content stands now (the text may have
  // just grown by a line).
  pagina->Layout();
  pagina->FitInside();
  int passoX = 0, passo = 0;
  pagina->GetScrollPixelsPerUnit(&passoX, &passo);
  if (passo <= 0) return;
  const wxRect visivel(pagina->ClientToScreen(wxPoint(0, 0)), pagina->GetClientSize());
  const wxRect alvo = caixa->GetScreenRect();
  int inicioX = 0, inicio = 0;
  pagina->GetViewStart(&inicioX, &inicio);
  int deslocar = 0;  // pixels, down when positive
  if (alvo.GetBottom() > visivel.GetBottom()) deslocar = alvo.GetBottom() - visivel.GetBottom();
  if (alvo.GetTop() - deslocar < visivel.GetTop()) deslocar = alvo.GetTop() - visivel.GetTop();
  if (deslocar == 0) return;
  const int unidades =
      deslocar > 0 ? (deslocar + passo - 1) / passo : -((-deslocar + passo - 1) / passo);
  pagina->Scroll(-1, std::max(0, inicio + unidades));
}

// The "Sistemas" page in front, with the box in sight.
void xMostrarAndamentoAgora(SessaoComplementos& sessao, PaginaSistemas& sistemas) {
  sistemas.xMostrar();
  xRolarAteAndamento(sessao, sistemas);
}

}  // namespace

VistaAtualizacaoJanela::VistaAtualizacaoJanela(SessaoComplementos& sessaoSuporte,
                                               AnfitriaoVistas& janela,
                                               std::shared_ptr<PaginaSistemas> paginaSistemas)
    : sessao(sessaoSuporte), anfitriao(janela), pagina(std::move(paginaSistemas)) {}

bool VistaAtualizacaoJanela::xlPerguntar(const std::string& pergunta, const std::string& detalhe,
                                         const std::string& sim, const std::string& nao) {
  wxFrame* quadro = anfitriao.xoJanela();
  if (quadro != nullptr && !quadro->IsShown()) {
    quadro->Show();
    if (quadro->IsIconized()) quadro->Iconize(false);
    quadro->Raise();
  }
  return vantor::xlPerguntar(quadro, pergunta, detalhe, sim, nao, false, wxICON_QUESTION);
}

bool VistaAtualizacaoJanela::xlOutraPerguntaAberta() const { return xnDialogosAbertos() > 0; }

void VistaAtualizacaoJanela::xTextoAndamento(const std::string& texto, const CorTexto& cor) {
  pagina->xTextoAndamento(texto, xoCorWx(cor));
}

void VistaAtualizacaoJanela::xBarraAndamento(int percentual) { pagina->xBarraAndamento(percentual); }

void VistaAtualizacaoJanela::xMostrarAndamento() {
  xMostrarAndamentoAgora(sessao, *pagina);
  // Again once the page has been laid out.
  auto* alvo = &sessao;
  const std::shared_ptr<PaginaSistemas> sistemas = pagina;
  sessao.xPostar([alvo, sistemas] { xMostrarAndamentoAgora(*alvo, *sistemas); });
  // And again whenever the page or the box changes size (the window made
  // smaller, the text wrapped anew) while the box still shows this message:
  // the message stays in sight until another one takes its place.
  TextoAjustavel* texto = pagina->xoTextoAndamento();
  wxScrolledWindow* rolagem = pagina->xoPagina();
  if (texto == nullptr || rolagem == nullptr) return;
  const bool ligar = !mensagemAVista;
  if (ligar) mensagemAVista = std::make_shared<wxString>();
  *mensagemAVista = texto->texto;
  if (!ligar) return;
  // The controls outlive this view (the parts go first): the handler holds
  // what it reads; the session outlives the window.
  const auto aoRedimensionar = [alvo, sistemas, mensagem = mensagemAVista](wxSizeEvent& evento) {
    evento.Skip();
    TextoAjustavel* atual = sistemas->xoTextoAndamento();
    wxScrolledWindow* pagina = sistemas->xoPagina();
    if (atual == nullptr || atual->texto != *mensagem || alvo->xlEncerrando() ||
        pagina == nullptr || !pagina->IsShownOnScreen()) {
      return;
    }
    alvo->xPostar([alvo, sistemas] { xRolarAteAndamento(*alvo, *sistemas); });
  };
  rolagem->Bind(wxEVT_SIZE, aoRedimensionar);
  texto->GetParent()->Bind(wxEVT_SIZE, aoRedimensionar);
}

bool VistaAtualizacaoJanela::xlJanelaVisivel() const {
  const wxFrame* quadro = anfitriao.xoJanela();
  return quadro == nullptr || quadro->IsShown();
}

}  // namespace vantor
