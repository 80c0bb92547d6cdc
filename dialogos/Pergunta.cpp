#include "dialogos/Pergunta.h"

#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/toplevel.h>
#include <wx/weakref.h>

#include <algorithm>
#include <vector>

namespace vantor {

namespace {

RespondedorPerguntas& xoRespondedor() {
  static RespondedorPerguntas respondedor;
  return respondedor;
}

// The question boxes open now, the innermost last.
std::vector<GtkWidget*>& xoCaixasAbertas() {
  static std::vector<GtkWidget*> caixas;
  return caixas;
}

// Every modal dialog of the toolkit (its own dialogs, the native message
// boxes and choosers) while it is shown, the innermost last. A dialog may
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

// A button label as GTK takes it (an underscore would mark a mnemonic).
std::string xaRotuloGtk(const std::string& rotulo) {
  std::string saida;
  for (char c : rotulo) {
    saida += c;
    if (c == '_') saida += '_';
  }
  return saida;
}

GtkMessageType xoTipoGtk(long estilo) {
  if ((estilo & wxICON_WARNING) != 0) return GTK_MESSAGE_WARNING;
  if ((estilo & wxICON_ERROR) != 0) return GTK_MESSAGE_ERROR;
  if ((estilo & wxICON_INFORMATION) != 0) return GTK_MESSAGE_INFO;
  return GTK_MESSAGE_QUESTION;
}

struct EstadoCaixa {
  int resposta = GTK_RESPONSE_NONE;
  bool fim = false;
};

void xAoResponder(GtkDialog*, gint resposta, gpointer dados) {
  auto* estado = static_cast<EstadoCaixa*>(dados);
  if (estado->fim) return;
  estado->resposta = resposta;
  estado->fim = true;
  g_main_context_wakeup(nullptr);
}

// The owner's window went away (its box goes with it): no answer.
void xAoDestruir(GtkWidget*, gpointer dados) {
  auto* estado = static_cast<EstadoCaixa*>(dados);
  estado->fim = true;
  g_main_context_wakeup(nullptr);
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
  wxWindow* dono = pai != nullptr ? wxGetTopLevelParent(pai) : nullptr;
  if (dono == nullptr && wxTheApp != nullptr) {
    wxWindow* topo = wxTheApp->GetTopWindow();
    if (topo != nullptr && topo->IsShown() && !topo->IsBeingDeleted()) dono = topo;
  }
  GtkWindow* janelaDono =
      dono != nullptr && dono->GetHandle() != nullptr ? GTK_WINDOW(dono->GetHandle()) : nullptr;

  GtkWidget* caixa =
      gtk_message_dialog_new(janelaDono, GTK_DIALOG_DESTROY_WITH_PARENT, xoTipoGtk(estilo),
                             GTK_BUTTONS_NONE, "%s", pergunta.c_str());
  g_object_ref(caixa);  // kept valid until this function is done with it
  gtk_window_set_title(GTK_WINDOW(caixa), "Suporte");
  if (!detalhe.empty()) {
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(caixa), "%s", detalhe.c_str());
  }
  gtk_dialog_add_button(GTK_DIALOG(caixa), xaRotuloGtk(nao).c_str(), GTK_RESPONSE_NO);
  gtk_dialog_add_button(GTK_DIALOG(caixa), xaRotuloGtk(sim).c_str(), GTK_RESPONSE_YES);
  gtk_dialog_set_default_response(GTK_DIALOG(caixa),
                                  naoPadrao ? GTK_RESPONSE_NO : GTK_RESPONSE_YES);

  EstadoCaixa estado;
  const gulong idResposta = g_signal_connect(caixa, "response", G_CALLBACK(xAoResponder), &estado);
  const gulong idDestruir = g_signal_connect(caixa, "destroy", G_CALLBACK(xAoDestruir), &estado);

  // Modal to the owner's window alone: it takes no input until the answer;
  // the program's other windows go on working.
  const wxWeakRef<wxWindow> donoVivo(dono);
  const bool desabilitou = dono != nullptr && dono->IsEnabled();
  if (desabilitou) dono->Disable();
  xoCaixasAbertas().push_back(caixa);
  gtk_window_present(GTK_WINDOW(caixa));

  // The toolkit's events, the program's timers and deferred calls go on
  // while the question waits. A loop of its own (not a nested main loop):
  // it ends on its own answer whatever else opened and closed meanwhile.
  while (!estado.fim) gtk_main_iteration_do(TRUE);

  auto& abertas = xoCaixasAbertas();
  abertas.erase(std::remove(abertas.begin(), abertas.end(), caixa), abertas.end());
  if (g_signal_handler_is_connected(caixa, idResposta)) {
    g_signal_handler_disconnect(caixa, idResposta);
  }
  if (g_signal_handler_is_connected(caixa, idDestruir)) {
    g_signal_handler_disconnect(caixa, idDestruir);
  }
  gtk_widget_destroy(caixa);
  g_object_unref(caixa);
  if (desabilitou && donoVivo && !dono->IsBeingDeleted()) {
    dono->Enable();
    if (dono->IsShown()) dono->Raise();
  }
  return estado.resposta == GTK_RESPONSE_YES;
}

void xEncerrarDialogosAbertos() {
  // Copies: each answer may change the lists.
  const std::vector<GtkWidget*> caixas = xoCaixasAbertas();
  for (auto caixa = caixas.rbegin(); caixa != caixas.rend(); ++caixa) {
    gtk_dialog_response(GTK_DIALOG(*caixa), GTK_RESPONSE_NO);
  }
  std::vector<wxDialog*> dialogos;
  for (auto dialogo = xoDialogosModais().abertos.rbegin();
       dialogo != xoDialogosModais().abertos.rend(); ++dialogo) {
    if (std::find(dialogos.begin(), dialogos.end(), *dialogo) == dialogos.end()) {
      dialogos.push_back(*dialogo);  // innermost first, each once
    }
  }
  for (auto dialogo = dialogos.begin(); dialogo != dialogos.end(); ++dialogo) {
    auto* nativo = static_cast<GtkWidget*>((*dialogo)->GetHandle());
    if (dynamic_cast<wxMessageDialogBase*>(*dialogo) != nullptr && nativo != nullptr &&
        GTK_IS_MESSAGE_DIALOG(nativo)) {
      // A native message box, run by GTK itself rather than a modal loop.
      gtk_dialog_response(GTK_DIALOG(nativo), GTK_RESPONSE_CANCEL);
    } else if ((*dialogo)->IsModal()) {
      (*dialogo)->EndModal(wxID_CANCEL);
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
  return static_cast<int>(xoCaixasAbertas().size() + dialogos.size());
}

}  // namespace vantor
