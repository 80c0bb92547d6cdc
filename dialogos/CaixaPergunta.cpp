#include "dialogos/CaixaPergunta.h"

#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/modalhook.h>
#include <wx/toplevel.h>
#include <wx/weakref.h>

#include <utility>

namespace vantor {

namespace {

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

CaixaPergunta::CaixaPergunta(Pergunta pergunta) : pergunta(std::move(pergunta)) {}

CaixaPergunta::~CaixaPergunta() = default;

int CaixaPergunta::ShowModal() {
  WX_HOOK_MODAL_DIALOG();

  wxWindow* dono = pergunta.pai != nullptr ? wxGetTopLevelParent(pergunta.pai) : nullptr;
  if (dono == nullptr && wxTheApp != nullptr) {
    wxWindow* topo = wxTheApp->GetTopWindow();
    if (topo != nullptr && topo->IsShown() && !topo->IsBeingDeleted()) dono = topo;
  }
  GtkWindow* janelaDono =
      dono != nullptr && dono->GetHandle() != nullptr ? GTK_WINDOW(dono->GetHandle()) : nullptr;

  GtkWidget* gtkCaixa =
      gtk_message_dialog_new(janelaDono, GTK_DIALOG_DESTROY_WITH_PARENT,
                             xoTipoGtk(pergunta.estilo), GTK_BUTTONS_NONE, "%s",
                             pergunta.pergunta.c_str());
  g_object_ref(gtkCaixa);  // kept valid until this function is done with it
  gtk_window_set_title(GTK_WINDOW(gtkCaixa), "Suporte");
  if (!pergunta.detalhe.empty()) {
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(gtkCaixa), "%s",
                                             pergunta.detalhe.c_str());
  }
  gtk_dialog_add_button(GTK_DIALOG(gtkCaixa), xaRotuloGtk(pergunta.nao).c_str(), GTK_RESPONSE_NO);
  gtk_dialog_add_button(GTK_DIALOG(gtkCaixa), xaRotuloGtk(pergunta.sim).c_str(),
                        GTK_RESPONSE_YES);
  gtk_dialog_set_default_response(GTK_DIALOG(gtkCaixa),
                                  pergunta.naoPadrao ? GTK_RESPONSE_NO : GTK_RESPONSE_YES);

  EstadoCaixa estado;
  const gulong idResposta =
      g_signal_connect(gtkCaixa, "response", G_CALLBACK(xAoResponder), &estado);
  const gulong idDestruir =
      g_signal_connect(gtkCaixa, "destroy", G_CALLBACK(xAoDestruir), &estado);

  // Modal to the owner's window alone: it takes no input until the answer;
  // the program's other windows go on working.
  const wxWeakRef<wxWindow> donoVivo(dono);
  const bool desabilitou = dono != nullptr && dono->IsEnabled();
  if (desabilitou) dono->Disable();
  caixa = gtkCaixa;
  gtk_window_present(GTK_WINDOW(gtkCaixa));

  // The toolkit's events, the program's timers and deferred calls go on
  // while the question waits. A loop of its own (not a nested main loop):
  // it ends on its own answer whatever else opened and closed meanwhile.
  while (!estado.fim) gtk_main_iteration_do(TRUE);

  caixa = nullptr;
  if (g_signal_handler_is_connected(gtkCaixa, idResposta)) {
    g_signal_handler_disconnect(gtkCaixa, idResposta);
  }
  if (g_signal_handler_is_connected(gtkCaixa, idDestruir)) {
    g_signal_handler_disconnect(gtkCaixa, idDestruir);
  }
  gtk_widget_destroy(gtkCaixa);
  g_object_unref(gtkCaixa);
  if (desabilitou && donoVivo && !dono->IsBeingDeleted()) {
    dono->Enable();
    if (dono->IsShown()) dono->Raise();
  }
  return estado.resposta == GTK_RESPONSE_YES ? wxID_YES : wxID_NO;
}

void CaixaPergunta::xEncerrar() {
  if (caixa != nullptr) gtk_dialog_response(GTK_DIALOG(caixa), GTK_RESPONSE_NO);
}

}  // namespace vantor
