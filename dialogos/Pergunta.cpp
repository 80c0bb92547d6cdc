#include "dialogos/Pergunta.h"

#include <gtk/gtk.h>
#include <wx/dialog.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/toplevel.h>

#include <algorithm>
#include <vector>

#include "dialogos/CaixaPergunta.h"

namespace vantor {

namespace {

// Every modal dialog of the toolkit (its own dialogs, the native message
// boxes and choosers, the question boxes) while it is shown, the innermost
// last. A dialog may
// come twice (GTK's file chooser enters once as itself and once as a dialog).
class DialogosModais : public wxModalDialogHook {
 public:
  DialogosModais() { Register(); }
  std::vector<wxDialog*> abertos;

 protected:
  int Enter(wxDialog* dialogo) override {
    abertos.push_back(dialogo);
    return wxID_NONE;
  }
  void Exit(wxDialog* dialogo) override {
    const auto achado = std::find(abertos.rbegin(), abertos.rend(), dialogo);
    if (achado != abertos.rend()) abertos.erase(std::next(achado).base());
  }
};

DialogosModais& xoDialogosModais() {
  static DialogosModais* dialogos = new DialogosModais();  // lives as long as the process
  return *dialogos;
}
// Registered before any dialog can open.
[[maybe_unused]] const bool kDialogosRegistrados = (xoDialogosModais(), true);

}  // namespace

bool xlPerguntar(wxWindow* pai, const std::string& pergunta, const std::string& detalhe,
                 const std::string& sim, const std::string& nao, bool naoPadrao, long estilo) {
  CaixaPergunta caixa(Pergunta{pai, pergunta, detalhe, sim, nao, naoPadrao, estilo});
  return caixa.ShowModal() == wxID_YES;
}

void xEncerrarDialogosAbertos() {
  // Innermost first, each once; a copy, as each answer changes the list.
  std::vector<wxDialog*> dialogos;
  for (auto dialogo = xoDialogosModais().abertos.rbegin();
       dialogo != xoDialogosModais().abertos.rend(); ++dialogo) {
    if (std::find(dialogos.begin(), dialogos.end(), *dialogo) == dialogos.end()) {
      dialogos.push_back(*dialogo);
    }
  }
  // The question boxes first, then the other dialogs.
  for (wxDialog* dialogo : dialogos) {
    if (auto* caixa = dynamic_cast<CaixaPergunta*>(dialogo)) caixa->xEncerrar();
  }
  for (wxDialog* dialogo : dialogos) {
    if (dynamic_cast<CaixaPergunta*>(dialogo) != nullptr) continue;
    auto* nativo = static_cast<GtkWidget*>(dialogo->GetHandle());
    if (dynamic_cast<wxMessageDialogBase*>(dialogo) != nullptr && nativo != nullptr &&
        GTK_IS_MESSAGE_DIALOG(nativo)) {
      // A native message box, run by GTK itself rather than a modal loop.
      gtk_dialog_response(GTK_DIALOG(nativo), GTK_RESPONSE_CANCEL);
    } else if (dialogo->IsModal()) {
      dialogo->EndModal(wxID_CANCEL);
    }
  }
  // A modal dialog shown without the hook (none is known) ends all the same.
  for (wxWindow* janela : wxTopLevelWindows) {
    auto* dialogo = dynamic_cast<wxDialog*>(janela);
    if (dialogo != nullptr && dialogo->IsModal() &&
        std::find(dialogos.begin(), dialogos.end(), dialogo) == dialogos.end()) {
      dialogo->EndModal(wxID_CANCEL);
    }
  }
}

int xnDialogosAbertos() {
  std::vector<wxDialog*> dialogos;
  for (wxDialog* dialogo : xoDialogosModais().abertos) {
    if (std::find(dialogos.begin(), dialogos.end(), dialogo) == dialogos.end()) {
      dialogos.push_back(dialogo);
    }
  }
  return static_cast<int>(dialogos.size());
}

}  // namespace vantor
