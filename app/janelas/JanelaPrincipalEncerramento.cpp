// The main window's shut-down: the close that hides to the notification area
// or ends the program, "Sair", and the three stages of the end the session
// runs (begin, check each tick, final steps), with what the window shows.

#include <wx/app.h>
#include <wx/stattext.h>

#include "app/janelas/IconeBandeja.h"
#include "app/janelas/JanelaPrincipal.h"
#include "base/Log.h"
#include "dialogos/Pergunta.h"

namespace vantor {

void JanelaPrincipal::xSairDeVez() {
  sairDeVez = true;
  if (!IsShown()) Show();
  Close(false);
  if (!sessao->xlEncerrando()) sairDeVez = false;
}

void JanelaPrincipal::xAoFechar(wxCloseEvent& evento) {
  const bool podeRecusar = evento.CanVeto();
  if (sessao->xlEncerrando()) {
    if (podeRecusar) {
      evento.Veto();
    } else {
      xEncerrarTudo();
      Destroy();
    }
    return;
  }
  const EstadoChamado estado = sessao->xoChamado().estado;
  if (!sairDeVez && podeRecusar && bandejaPedida && estado == EstadoChamado::Livre &&
      !sessao->xoTarefa().xlEmAndamento()) {
    evento.Veto();
    if (iconeBandeja == nullptr) {
      // No icon to come back through: the window only minimises.
      xLogInfo("fechar: sem ícone perto do relógio; a janela minimiza");
      Iconize(true);
      return;
    }
    Hide();
    sessao->xoComplementos().xAoEsconderJanela();
    if (!balaoMostrado) {
      iconeBandeja->xMostrarBalao(
          "O Suporte continua pronto",
          "Ele fica aqui perto do relógio. Para fechar de vez: clique com o botão direito no "
          "ícone → Sair.");
      balaoMostrado = true;
    }
    return;
  }
  if (sessao->xoTarefa().xlEmAndamento() && !reiniciando && podeRecusar &&
      !xlPerguntar(this, "Cancelar o backup e fechar?", "Há um backup em andamento.", "Fechar",
                   "Continuar o backup", true, wxICON_QUESTION)) {
    evento.Veto();
    return;
  }
  if (estado == EstadoChamado::EmAtendimento && !reiniciando && podeRecusar &&
      !xlPerguntar(this, "Fechar e encerrar o atendimento?",
                   "O suporte está conectado. Fechar encerra o acesso remoto.", "Fechar", "Voltar",
                   true, wxICON_QUESTION)) {
    evento.Veto();
    return;
  }
  xIniciarEncerramento();
  if (podeRecusar) {
    evento.Veto();
    xConferirEncerramento();
  } else {
    xEncerrarTudo();
    Destroy();
  }
}

void JanelaPrincipal::xIniciarEncerramento() {
  xExigirThreadUi("JanelaPrincipal::xIniciarEncerramento");
  if (sessao->xlEncerrando()) return;
  // The attendant's drawing and its notice go at once, not when the workers
  // are done: the attendant is not told (the session ends anyway).
  xLimparDesenho(false);
  // A question or dialog still open (over this window or any other) ends
  // unanswered; its caller finds the end under way when it returns.
  xEncerrarDialogosAbertos();
  sessao->xIniciarEncerramento();
  const auto textos = [this] {
    textoTitulo->SetLabel(wxString::FromUTF8("Encerrando..."));
    textoDetalhe->SetLabel(
        wxString::FromUTF8("Aguarde: finalizando o acesso remoto e o backup em andamento."));
  };
  textos();
  xAtualizarStatus();
  textos();
  xAtualizarAtendentes();
}

void JanelaPrincipal::xConferirEncerramento() {
  if (sessao->xlFinalizada() || !sessao->xlConferirEncerramento()) return;
  xEncerrarTudo();
  Destroy();
  if (reiniciando && wxTheApp != nullptr) wxTheApp->ExitMainLoop();
}

void JanelaPrincipal::xEncerrarTudo() {
  xExigirThreadUi("JanelaPrincipal::xEncerrarTudo");
  if (sessao->xlFinalizada()) return;
  if (!sessao->xlEncerrando()) xEncerrarDialogosAbertos();
  sessao->xFinalizar();
}

}  // namespace vantor
