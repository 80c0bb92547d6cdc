/*
 * Lets the user mark files in a check list and returns the chosen paths after a second
 * confirmation. The ModeloExcluir holds the marks and decides which are allowed; the widgets only
 * show its state, so each click goes to the model first and is then copied back to the list.
 * xlEscolherParaExcluir runs the dialog and the question in a loop, and deletes nothing itself.
 */
#include "contratante/DialogoExcluirArquivos.h"

#include <wx/button.h>
#include <wx/checklst.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include "dialogos/Pergunta.h"
#include "dialogos/TextoUi.h"

namespace vantor {

DialogoExcluir::DialogoExcluir(wxWindow* pai, const ListaParaExcluir& lista)
    : wxDialog(pai, wxID_ANY, xoTexto(lista.titulo), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      modelo(lista) {
  auto* vertical = new wxBoxSizer(wxVERTICAL);
  auto* explicacao = new wxStaticText(this, wxID_ANY, xoTexto(lista.texto));
  explicacao->Wrap(FromDIP(560));
  vertical->Add(explicacao, 0, wxALL, 10);
  wxArrayString textos;
  // Row i of the list is line i of the model. xAoMarcar uses the row number as the model's index,
  // so the list must not be sorted or filtered.
  for (std::size_t i = 0; i < modelo.xoLinhas().size(); ++i) textos.Add(xoTexto(modelo.xaTexto(i)));
  listaMarcavel =
      new wxCheckListBox(this, wxID_ANY, wxDefaultPosition, FromDIP(wxSize(600, 380)), textos);
  vertical->Add(listaMarcavel, 1, wxEXPAND | wxLEFT | wxRIGHT, 10);
  textoMarcados = new wxStaticText(this, wxID_ANY, xoTexto("Nada marcado."));
  vertical->Add(textoMarcados, 0, wxALL, 10);
  auto* botoes = new wxBoxSizer(wxHORIZONTAL);
  botoes->AddStretchSpacer(1);
  // The wxID_OK id makes the button end ShowModal with that value. It starts disabled because
  // nothing is marked yet.
  botaoExcluir = new wxButton(this, wxID_OK, xoTexto("Excluir marcados"));
  botaoExcluir->Disable();
  botoes->Add(botaoExcluir, 0, wxRIGHT, 8);
  botoes->Add(new wxButton(this, wxID_CANCEL, xoTexto("Fechar")));
  vertical->Add(botoes, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
  SetSizerAndFit(vertical);
  Centre(wxBOTH);
  listaMarcavel->Bind(wxEVT_CHECKLISTBOX,
                      [this](wxCommandEvent& e) { xAoMarcar(static_cast<unsigned>(e.GetInt())); });
}

DialogoExcluir::~DialogoExcluir() = default;

// The box has already changed when this runs, so its new state is what the model is asked to
// accept.
void DialogoExcluir::xAoMarcar(unsigned indice) {
  if (indice >= modelo.xoLinhas().size()) return;
  if (modelo.xlMarcar(indice, listaMarcavel->IsChecked(indice))) wxBell();
  // One click can change several lines, so the rows from indice up to but not including fim are
  // redrawn from the model: 4 with fim 7 redraws 4, 5 and 6. This also puts back a box whose
  // change the model did not take. Check raises no event, so the handler is not entered again.
  for (std::size_t i = indice; i < modelo.xoLinhas()[indice].fim; ++i) {
    listaMarcavel->Check(static_cast<unsigned>(i), modelo.xlMarcada(i));
  }
  textoMarcados->SetLabel(xoTexto(modelo.xaResumo()));
  botaoExcluir->Enable(modelo.xlPodeExcluir());
}

bool xlEscolherParaExcluir(wxWindow* pai, const ListaParaExcluir& lista,
                           std::vector<std::string>& escolhidos) {
  DialogoExcluir dialogo(pai, lista);
  // Answering no to the question shows the same dialog again with its marks intact; closing the
  // dialog ends the loop. escolhidos is written only after a yes.
  while (dialogo.ShowModal() == wxID_OK) {
    if (xlPerguntar(pai, dialogo.modelo.xaPergunta(), "Não pode ser desfeito.", "Excluir",
                    "Cancelar", true, wxICON_WARNING)) {
      escolhidos = dialogo.modelo.xoEscolhidos();
      return !escolhidos.empty();
    }
  }
  return false;
}

}  // namespace vantor
