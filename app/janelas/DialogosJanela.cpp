/*
 * Fills a set of function objects with real modal boxes, converting texts between UTF-8 and the
 * toolkit's strings on the way. Each call blocks in its box until the user answers, and a
 * cancelled choice comes back as false or -1.
 */
#include "app/janelas/DialogosJanela.h"

#include <wx/choicdlg.h>
#include <wx/dirdlg.h>
#include <wx/msgdlg.h>

#include "base/ForaDaVerificacaoVazamento.h"
#include "contratante/DialogoExcluirArquivos.h"
#include "dialogos/TextoUi.h"

namespace vantor {

DialogosJanela xoDialogosJanela(wxWindow* pai) {
  DialogosJanela d;
  // The functions keep the bare `pai` pointer, so they must not be called after that window is
  // gone.
  d.avisar = [pai](const std::string& titulo, const std::string& texto, long icone) {
    wxMessageBox(xoTexto(texto), xoTexto(titulo), wxOK | icone, pai);
  };
  d.escolherPasta = [pai](const std::string& mensagem, std::string& pasta) {
    wxDirDialog dialogo(pai, xoTexto(mensagem), wxString(),
                        wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
    // The same GTK file chooser as the chat's attachments, with the same
    // copies it never frees while a path is typed (see JanelaChatAnexos.cpp).
    int resposta = wxID_CANCEL;
    {
      const ForaDaVerificacaoVazamento foraDaVerificacao;
      resposta = dialogo.ShowModal();
    }
    // On cancel `pasta` keeps the value the caller gave it.
    if (resposta != wxID_OK) return false;
    pasta = dialogo.GetPath().utf8_string();
    return true;
  };
  d.escolherOpcao = [pai](const std::string& pergunta, const std::string& titulo,
                          const std::vector<std::string>& opcoes) {
    wxArrayString itens;
    // Added in the order of `opcoes`, so the selection returned below is also an index into that
    // vector.
    for (const std::string& opcao : opcoes) itens.Add(xoTexto(opcao));
    wxSingleChoiceDialog dialogo(pai, xoTexto(pergunta), xoTexto(titulo), itens, nullptr,
                                 wxCHOICEDLG_STYLE | wxRESIZE_BORDER);
    if (dialogo.ShowModal() != wxID_OK) return -1;
    return dialogo.GetSelection();
  };
  d.escolherParaExcluir = [pai](const ListaParaExcluir& lista,
                                std::vector<std::string>& escolhidos) {
    return xlEscolherParaExcluir(pai, lista, escolhidos);
  };
  return d;
}

}  // namespace vantor
