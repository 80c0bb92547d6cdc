/*
 * Writes a task's state into the main window's controls, which are fetched from the window on each
 * call and may be null. Text is converted from UTF-8 into the control's texto, and xQuebrar
 * follows each such change.
 */
#include "app/Andamento.h"

#include <wx/gauge.h>
#include <wx/notebook.h>
#include <wx/scrolwin.h>

#include <algorithm>

#include "app/JanelaPrincipal.h"
#include "app/TextoAjustavel.h"
#include "contratante/AcoesContratante.h"

namespace vantor {

void xTextoAndamento(JanelaPrincipal& janela, const std::string& texto, const wxColour& cor) {
  TextoAjustavel* controle = janela.xoTextoAndamento();
  if (controle == nullptr) return;
  controle->SetForegroundColour(cor.IsOk() ? cor : janela.GetForegroundColour());
  controle->texto = wxString::FromUTF8(texto);
  controle->xQuebrar();
}

void xBarraAndamento(JanelaPrincipal& janela, int percentual) {
  if (wxGauge* barra = janela.xoBarraAndamento()) barra->SetValue(std::clamp(percentual, 0, 100));
}

// A value of 130 fills the gauge at 100 but reads "(130%)". The colour is not set here, so the
// text keeps the one it had before.
void xProgressoAndamento(JanelaPrincipal& janela, int percentual, const std::string& etapa) {
  xBarraAndamento(janela, percentual);
  TextoAjustavel* controle = janela.xoTextoAndamento();
  if (controle == nullptr) return;
  controle->texto = wxString::FromUTF8(etapa + " (" + std::to_string(percentual) + "%)");
  controle->xQuebrar();
}

void xPulsarAndamento(JanelaPrincipal& janela, const std::string& texto) {
  if (wxGauge* barra = janela.xoBarraAndamento()) barra->Pulse();
  xTextoAndamento(janela, texto);
}

void xAtualizarSituacaoContratante(JanelaPrincipal& janela) {
  TextoAjustavel* linha = janela.xoTextoSituacao();
  if (linha == nullptr || janela.encerrando) return;
  const std::string texto = xaSituacaoContratante(janela.xoConfig());
  linha->texto = wxString::FromUTF8(texto);
  linha->xQuebrar();
  // An empty text hides the line, and the parent's layout then closes or reopens its space.
  linha->Show(!texto.empty());
  linha->GetParent()->Layout();
}

void xMostrarPaginaSistemas(JanelaPrincipal& janela) {
  wxNotebook* abas = janela.xoAbas();
  wxWindow* pagina = janela.xoPaginaSistemas();
  if (abas == nullptr || pagina == nullptr) return;
  const int indice = abas->FindPage(pagina);
  // wxNOT_FOUND is -1 and would become a huge index in the cast, hence the test first.
  if (indice != wxNOT_FOUND) abas->SetSelection(static_cast<std::size_t>(indice));
}

}  // namespace vantor
