/*
 * Asks for consent to record and ends in one of three ways: an accepted answer, xEncerrar from the
 * owner, or the deadline. Each sets encerrada, which blocks further answers and lets xAoFechar
 * accept the close. A single timer id, relogio, serves first the countdown and then the delayed
 * close, both through xAoRelogio. xAoFechar cancels whatever is scheduled before the dialog
 * destroys itself, because the callbacks hold a raw pointer to it.
 */
#include "voz/janela/JanelaPedidoGravacao.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <cstdio>

#include "base/Log.h"
#include "dialogos/TextoUi.h"
#include "dialogos/ThreadUi.h"

namespace vantor {

namespace {

constexpr int kTiqueMs = 1000;
constexpr int kFecharAposPrazoMs = 8000;

}  // namespace

std::string xaTextoPrazoGravacao(std::int64_t segundos) {
  // Clamped so that a late tick can't show a negative time; 125 gives "Responda em 2:05."
  if (segundos < 0) segundos = 0;
  char resto[4];
  std::snprintf(resto, sizeof resto, "%02d", static_cast<int>(segundos % 60));
  return "Responda em " + std::to_string(segundos / 60) + ":" + resto + ".";
}

JanelaPedidoGravacao::JanelaPedidoGravacao(wxWindow* pai, const std::string& nomeMarca,
                                           std::int64_t chamadoId, const std::string& nomeAtendente,
                                           std::int64_t segundos, Resposta aoResponder,
                                           Agenda& agenda)
    : wxDialog(pai, wxID_ANY, xoTexto("Suporte " + nomeMarca + " — gravar a chamada"),
               wxDefaultPosition, wxDefaultSize, wxCAPTION | wxSTAY_ON_TOP, "dialog"),
      chamadoId(chamadoId),
      aoResponder(std::move(aoResponder)),
      agenda(agenda) {
  xExigirThreadUi("JanelaPedidoGravacao::JanelaPedidoGravacao");
  // Kept as an absolute time in milliseconds, so late or missed ticks don't stretch the deadline.
  prazo = agenda.xoRelogio().xnAgoraMs() + segundos * 1000;

  auto* sizer = new wxBoxSizer(wxVERTICAL);
  const auto linha = [&](wxWindow* controle, int topo) {
    sizer->Add(controle, 0, wxALIGN_LEFT | wxLEFT | wxRIGHT | wxTOP, FromDIP(topo));
  };
  auto* pergunta = new wxStaticText(this, wxID_ANY, xoTexto("Posso gravar esta chamada?"));
  wxFont fonte = pergunta->GetFont();
  fonte.SetPointSize(fonte.GetPointSize() + 3);
  fonte.SetNumericWeight(700);
  pergunta->SetFont(fonte);
  linha(pergunta, 16);

  auto* motivo = new wxStaticText(
      this, wxID_ANY,
      xoTexto(nomeAtendente + ", do suporte " + nomeMarca +
              ", quer gravar o áudio desta chamada para fazer a ata do atendimento: o resumo do "
              "que foi combinado e as atividades de cada um."));
  motivo->Wrap(FromDIP(420));
  linha(motivo, 16);

  auto* alcance = new wxStaticText(
      this, wxID_ANY,
      xoTexto("Só o áudio da chamada é gravado (a tela não). Enquanto gravar, aparece "
              "\"Gravando\" aqui no programa, e você pode parar a gravação quando quiser."));
  alcance->Wrap(FromDIP(420));
  linha(alcance, 12);

  rotuloPrazo = new wxStaticText(this, wxID_ANY, xoTexto(xaTextoPrazoGravacao(segundos)));
  linha(rotuloPrazo, 16);
  rotuloErro = new wxStaticText(this, wxID_ANY, wxString());
  rotuloErro->SetForegroundColour(wxColour(170, 30, 30));
  linha(rotuloErro, 8);

  auto* botoes = new wxBoxSizer(wxHORIZONTAL);
  botoes->AddStretchSpacer(1);
  botaoRecusar = new wxButton(this, wxID_ANY, xoTexto("Não autorizar"));
  botoes->Add(botaoRecusar, 0, wxRIGHT, FromDIP(8));
  botaoAutorizar = new wxButton(this, wxID_ANY, xoTexto("Autorizar a gravação"));
  botoes->Add(botaoAutorizar, 0);
  sizer->Add(botoes, 0, wxEXPAND | wxALL, FromDIP(16));

  SetSizerAndFit(sizer);
  Centre(wxBOTH);
  SetDefaultItem(botaoAutorizar);

  botaoAutorizar->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { xResponder(true); });
  botaoRecusar->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { xResponder(false); });
  Bind(wxEVT_CLOSE_WINDOW, &JanelaPedidoGravacao::xAoFechar, this);
  // Esc is swallowed here because wxDialog would otherwise treat it as a cancel; other keys must
  // be skipped on or the buttons and Tab would stop responding to them.
  Bind(wxEVT_CHAR_HOOK, [](wxKeyEvent& evento) {
    if (evento.GetKeyCode() != WXK_ESCAPE) evento.Skip();
  });
  // Started last, when the labels and buttons that xAoRelogio touches exist.
  relogio = agenda.xnACada(kTiqueMs, [this] { xAoRelogio(); });
}

// The close handler leaves nothing scheduled, so the deferred destruction of
// a closed dialog does not need the agenda any more.
JanelaPedidoGravacao::~JanelaPedidoGravacao() {
  if (relogio != 0) agenda.xCancelar(relogio);
}

void JanelaPedidoGravacao::xChamarAtencao() {
  xExigirThreadUi("JanelaPedidoGravacao::xChamarAtencao");
  if (!IsShown()) Show();
  Raise();
  // After the deadline the button is disabled, but the dialog may still be on screen.
  if (botaoAutorizar != nullptr && botaoAutorizar->IsEnabled()) botaoAutorizar->SetFocus();
  RequestUserAttention(wxUSER_ATTENTION_ERROR);
}

void JanelaPedidoGravacao::xEncerrar() {
  xExigirThreadUi("JanelaPedidoGravacao::xEncerrar");
  // Set before closing so that a click still waiting to be handled sends no answer.
  encerrada = true;
  Close(true);
}

void JanelaPedidoGravacao::xResponder(bool autorizado) {
  // Destruction is deferred after a close, so a second click could still arrive here.
  if (encerrada) return;
  // An empty aoResponder counts as accepted. On refusal encerrada stays false, so the buttons work
  // for another try and the countdown goes on.
  if (aoResponder && !aoResponder(chamadoId, autorizado)) {
    rotuloErro->SetLabel(xoTexto("Sem conexão com o suporte agora. Tente de novo em instantes."));
    // The error label was empty until now, so the dialog has to be laid out again and grow to show
    // it.
    Layout();
    Fit();
    return;
  }
  xLogInfo("gravação da chamada " + std::to_string(chamadoId) +
           (autorizado ? " autorizada" : " não autorizada") + " pelo cliente");
  encerrada = true;
  Close(true);
}

void JanelaPedidoGravacao::xAoRelogio() {
  if (fecharNoTique) {
    // The single shot has fired, so its id is cleared and xAoFechar has nothing to cancel.
    relogio = 0;
    Close(true);
    return;
  }
  const std::int64_t restante = prazo - agenda.xoRelogio().xnAgoraMs();
  // Rounds up, so 0:00 appears only once the time is over: 1 ms left shows 0:01 and 59001 ms shows
  // 1:00.
  rotuloPrazo->SetLabel(xoTexto(xaTextoPrazoGravacao((restante + 999) / 1000)));
  if (restante > 0) return;
  botaoAutorizar->Disable();
  botaoRecusar->Disable();
  rotuloPrazo->SetLabel(xoTexto("O prazo acabou. Se precisar, a atendente pede de novo."));
  // From here the user may also close the window before the eight seconds pass.
  encerrada = true;
  fecharNoTique = true;
  // The repeating tick must end before its id is replaced, or it would keep firing with nothing
  // left to cancel it by. fecharNoTique makes the next call close the dialog.
  agenda.xCancelar(relogio);
  relogio = agenda.xnDepois(kFecharAposPrazoMs, [this] { xAoRelogio(); });
}

void JanelaPedidoGravacao::xAoFechar(wxCloseEvent& evento) {
  // A forced close passes even when no answer was given; nothing is sent in that case.
  if (evento.CanVeto() && !encerrada) {
    evento.Veto();
    return;
  }
  if (relogio != 0) agenda.xCancelar(relogio);
  relogio = 0;
  Destroy();
}

}  // namespace vantor
