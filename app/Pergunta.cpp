/*
 * Asks a yes/no question and returns true for yes, through the responder if one is set, otherwise
 * through a modal message box.
 */
#include "app/Pergunta.h"

#include <wx/msgdlg.h>

namespace vantor {

namespace {

// Built at first use, so it is ready whoever calls first; while empty, the message box is used.
RespondedorPerguntas& xoRespondedor() {
  static RespondedorPerguntas respondedor;
  return respondedor;
}

}  // namespace

void xDefinirRespondedorPerguntas(RespondedorPerguntas respondedor) {
  xoRespondedor() = std::move(respondedor);
}

bool xlPerguntar(wxWindow* pai, const std::string& pergunta, const std::string& detalhe,
                 const std::string& sim, const std::string& nao, bool naoPadrao, long estilo) {
  if (xoRespondedor()) {
    // A copy: the responder may replace itself while answering.
    const RespondedorPerguntas respondedor = xoRespondedor();
    return respondedor(Pergunta{pai, pergunta, detalhe, sim, nao, naoPadrao, estilo});
  }
  long estiloCaixa = wxYES_NO | estilo;
  if (naoPadrao) estiloCaixa |= wxNO_DEFAULT;
  wxMessageDialog caixa(pai, wxString::FromUTF8(pergunta), wxString::FromUTF8("Suporte"),
                        estiloCaixa);
  if (!detalhe.empty()) caixa.SetExtendedMessage(wxString::FromUTF8(detalhe));
  caixa.SetYesNoLabels(wxString::FromUTF8(sim), wxString::FromUTF8(nao));
  // Any result other than yes counts as no.
  return caixa.ShowModal() == wxID_YES;
}

}  // namespace vantor
