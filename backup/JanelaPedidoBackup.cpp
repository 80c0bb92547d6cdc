/*
 * Asks the user to accept or refuse a batch of backups while a countdown runs. The constructor
 * builds the controls and starts a repeating timer; each tick redraws the time left, and the one
 * that finds it used up disables the buttons and schedules the closing. A click goes through
 * xResponder, which closes the window only if the answer function took the answer. Every ending
 * sets encerrada before it calls Close, and the close handler stops the timers and destroys the
 * window.
 */
#include "backup/JanelaPedidoBackup.h"

#include <wx/sizer.h>

#include <ctime>

#include "backup/TextosPedidoBackup.h"
#include "base/Log.h"
#include "dialogos/TextoUi.h"
#include "dialogos/ThreadUi.h"

namespace vantor {

namespace {

constexpr int kRelogioMs = 1000;  // the countdown's tick
constexpr int kFecharMs = 8000;   // from the deadline to the window closing itself

// The local clock time of agora + segundos, "HH:MM".
std::string xaHoraLimite(std::int64_t agora, std::int64_t segundos) {
  // The sum is in epoch seconds, so it may cross midnight: 23:50 plus 1200 s gives "00:10".
  const auto limite = static_cast<std::time_t>(agora + segundos);
  std::tm local{};
  localtime_r(&limite, &local);
  char texto[8];
  std::strftime(texto, sizeof texto, "%H:%M", &local);
  return texto;
}

}  // namespace

// The deadline is kept twice: prazo, in milliseconds, drives the countdown (300 s is now +
// 300000), while horaLimite is wall-clock text worked out once for long waits.
JanelaPedidoBackup::JanelaPedidoBackup(wxWindow* pai, const std::string& nomeMarca,
                                       std::int64_t loteDoPedido, const std::string& atendente,
                                       const std::vector<ItemPedidoBackup>& itens,
                                       const Catalogo& catalogo, std::int64_t segundos,
                                       Resposta resposta, Agenda& agenda)
    : wxDialog(pai, wxID_ANY, xoTexto("Suporte " + nomeMarca + " — pedido de backup"),
               wxDefaultPosition, wxDefaultSize, wxCAPTION | wxSTAY_ON_TOP, "dialog"),
      lote(loteDoPedido),
      agenda(agenda),
      prazo(agenda.xoRelogio().xnAgoraMs() + segundos * 1000),
      horaLimite(xaHoraLimite(agenda.xoRelogio().xnAgoraParedeSegundos(), segundos)),
      aoResponder(std::move(resposta)) {
  xExigirThreadUi("JanelaPedidoBackup::JanelaPedidoBackup");
  const bool varios = itens.size() >= 2;
  auto* caixa = new wxBoxSizer(wxVERTICAL);
  const int borda16 = FromDIP(16);
  const int flagsTexto = wxLEFT | wxRIGHT | wxTOP;

  auto* titulo = new wxStaticText(
      this, wxID_ANY,
      xoTexto(varios ? "O suporte pediu estes backups" : "O suporte pediu um backup"));
  wxFont fonteTitulo = titulo->GetFont();
  fonteTitulo.SetPointSize(fonteTitulo.GetPointSize() + 3);
  fonteTitulo.SetNumericWeight(700);
  titulo->SetFont(fonteTitulo);
  caixa->Add(titulo, 0, flagsTexto, borda16);

  auto* quem = new wxStaticText(
      this, wxID_ANY,
      xoTexto(atendente + ", do suporte " + nomeMarca + ", pediu para gerar e enviar:"));
  quem->Wrap(FromDIP(420));
  caixa->Add(quem, 0, flagsTexto, borda16);

  std::string lista;
  for (const ItemPedidoBackup& item : itens) {
    if (!lista.empty()) lista += "\n";
    lista += "•  " + xaNomeItemBackup(item, catalogo);
  }
  auto* textoItens = new wxStaticText(this, wxID_ANY, xoTexto(lista));
  wxFont fonteItens = textoItens->GetFont();
  fonteItens.SetNumericWeight(700);
  textoItens->SetFont(fonteItens);
  caixa->Add(textoItens, 0, flagsTexto, borda16);

  auto* nota =
      new wxStaticText(this, wxID_ANY,
                       xoTexto("Os arquivos vão direto para o suporte, um de cada vez. Você "
                               "pode continuar usando o computador."));
  nota->Wrap(FromDIP(420));
  caixa->Add(nota, 0, flagsTexto, borda16);

  // Filled in from segundos here because the first tick comes only a second later.
  rotuloPrazo = new wxStaticText(this, wxID_ANY, xoTexto(xaTextoPrazoBackup(segundos, horaLimite)));
  caixa->Add(rotuloPrazo, 0, flagsTexto, borda16);

  // Added while still empty so that it has its place in the layout when xResponder needs it.
  rotuloErro = new wxStaticText(this, wxID_ANY, "");
  rotuloErro->SetForegroundColour(wxColour(170, 30, 30));
  caixa->Add(rotuloErro, 0, flagsTexto, FromDIP(8));

  auto* botoes = new wxBoxSizer(wxHORIZONTAL);
  botoes->AddStretchSpacer(1);
  botaoRecusar = new wxButton(this, wxID_ANY, xoTexto("Recusar"));
  botoes->Add(botaoRecusar, 0, wxRIGHT, FromDIP(8));
  botaoAutorizar =
      new wxButton(this, wxID_ANY, xoTexto(varios ? "Autorizar os backups" : "Autorizar o backup"));
  botoes->Add(botaoAutorizar, 0);
  caixa->Add(botoes, 0, wxEXPAND | wxALL, borda16);

  SetSizerAndFit(caixa);
  CentreOnScreen(wxBOTH);
  botaoAutorizar->SetDefault();

  botaoAutorizar->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { xResponder(true); });
  botaoRecusar->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { xResponder(false); });
  // Replaces the dialog's default close handling, which would hide a modeless window without
  // destroying it.
  Bind(wxEVT_CLOSE_WINDOW, &JanelaPedidoBackup::xAoFechar, this);
  Bind(wxEVT_CHAR_HOOK, &JanelaPedidoBackup::xAoTecla, this);
  // Started last, when the labels and buttons that xAoRelogio uses exist. The callback holds this,
  // so it must be cancelled before the window goes away.
  relogio = agenda.xnACada(kRelogioMs, [this] { xAoRelogio(); });
}

// Covers a window destroyed without passing through xAoFechar, for instance together with its
// parent.
JanelaPedidoBackup::~JanelaPedidoBackup() { xPararRelogios(); }

// The agenda is touched only while something is scheduled: a window closed
// through its close handler (the owner's, the shut-down's) leaves nothing,
// so its deferred destruction does not need the agenda any more.
void JanelaPedidoBackup::xPararRelogios() {
  if (relogio != 0) agenda.xCancelar(relogio);
  if (relogioFechar != 0) agenda.xCancelar(relogioFechar);
  // Clearing the ids makes a second call harmless: the close handler and then the destructor both
  // come here.
  relogio = 0;
  relogioFechar = 0;
}

void JanelaPedidoBackup::xChamarAtencao() {
  xExigirThreadUi("JanelaPedidoBackup::xChamarAtencao");
  if (!IsShown()) Show();
  Raise();
  if (botaoAutorizar != nullptr && botaoAutorizar->IsEnabled()) botaoAutorizar->SetFocus();
  RequestUserAttention(wxUSER_ATTENTION_ERROR);
}

void JanelaPedidoBackup::xEncerrar() {
  xExigirThreadUi("JanelaPedidoBackup::xEncerrar");
  encerrada = true;
  Close(true);
}

void JanelaPedidoBackup::xResponder(bool autorizado) {
  // Destruction is deferred, so a click can still arrive after the end; it must not send a second
  // answer.
  if (encerrada) return;
  // A false answer leaves the window open and the countdown running, so the user can click again.
  // With an empty function nothing is sent and the window closes as if answered.
  if (aoResponder && !aoResponder(lote, autorizado)) {
    rotuloErro->SetLabel(xoTexto("Sem conexão com o suporte agora. Tente de novo em instantes."));
    // The error label was empty when the window was sized, so it has to grow to show the text.
    Layout();
    Fit();
    return;
  }
  xLogInfo("pedido de backup " + std::to_string(lote) + (autorizado ? " autorizado" : " recusado") +
           " pelo cliente");
  encerrada = true;
  Close(true);
}

void JanelaPedidoBackup::xAoRelogio() {
  const std::int64_t restante = prazo - agenda.xoRelogio().xnAgoraMs();
  rotuloPrazo->SetLabel(xoTexto(xaTextoPrazoBackup(xnSegundosMostrados(restante), horaLimite)));
  if (restante > 0) return;
  botaoAutorizar->Disable();
  botaoRecusar->Disable();
  rotuloPrazo->SetLabel(xoTexto("O prazo acabou. Se precisar, o suporte pede de novo."));
  // The ticks must stop here, or the next one would schedule another closing and overwrite
  // relogioFechar.
  agenda.xCancelar(relogio);
  relogio = 0;
  encerrada = true;
  relogioFechar = agenda.xnDepois(kFecharMs, [this] {
    // This timer has already fired; its id is cleared first so that xPararRelogios, reached
    // through Close, does not cancel it.
    relogioFechar = 0;
    Close(true);
  });
}

void JanelaPedidoBackup::xAoFechar(wxCloseEvent& evento) {
  // An ordinary close request can be vetoed and is refused until the window has ended; Close(true)
  // cannot be vetoed.
  if (evento.CanVeto() && !encerrada) {
    evento.Veto();
    return;
  }
  xPararRelogios();
  Destroy();
}

void JanelaPedidoBackup::xAoTecla(wxKeyEvent& evento) {
  if (evento.GetKeyCode() == WXK_ESCAPE) return;  // neither cancels nor closes
  // Without Skip the other keys would stop here, and Tab and Enter would no longer reach the
  // buttons.
  evento.Skip();
}

}  // namespace vantor
