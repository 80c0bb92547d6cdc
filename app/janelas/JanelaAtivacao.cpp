/*
 * Asks for the customer code and key, sends them to the server and stores the accepted answer,
 * keeping the key's use and the storing as two separate steps. A press on the button checks both
 * fields, posts the request on a background sequence and gets the result back on the UI thread in
 * xAoResposta. A valid answer is kept in resposta and goes through up to three storing attempts
 * spaced on the agenda. While enviando is set, presses are ignored and a close is refused where it
 * can be; once aceitaSemGravar is set, the same button only stores again.
 */
#include "app/janelas/JanelaAtivacao.h"

#include <strings.h>
#include <wx/button.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <nlohmann/json.hpp>

#include "base/Arquivos.h"
#include "base/Configuracao.h"
#include "base/Log.h"
#include "base/Texto.h"
#include "base/Validacao.h"
#include "dialogos/Pergunta.h"
#include "dialogos/TextoUi.h"
#include "servidor/Http.h"
#include "servidor/RespostasApi.h"

namespace vantor {

namespace {

// The bytes are overwritten before clear(), because afterwards size() is 0 and the old content
// would stay in the buffer. explicit_bzero is used since a plain memset on a buffer about to be
// dropped may be optimised away.
void xApagarSegredo(std::string& texto) {
  if (!texto.empty()) explicit_bzero(texto.data(), texto.size());
  texto.clear();
}

// Only the token and the zip password are wiped; the other fields, such as clienteId, keep their
// values.
void xApagarResposta(RespostaAtivacao& resposta) {
  xApagarSegredo(resposta.token);
  xApagarSegredo(resposta.senhaZip);
}

}  // namespace

JanelaAtivacao::JanelaAtivacao(wxWindow* pai, const ConfigFabrica& fabrica,
                               ConfiguracaoLocal& config, Agenda& agenda, Sequencias& sequencias,
                               TemposHttp tempos)
    : wxDialog(pai, wxID_ANY, xoTexto("Ativação — Suporte " + fabrica.nomeMarca)),
      fabrica(fabrica),
      config(config),
      tempos(tempos),
      sequencias(sequencias),
      agenda(agenda) {
  auto* painel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(new wxStaticText(painel, wxID_ANY,
                              xoTexto("Informe o código do cliente e a chave de ativação\n"
                                      "fornecidos pelo suporte da " +
                                      fabrica.nomeMarca + ".")),
             0, wxALL, 12);

  auto* grade = new wxFlexGridSizer(2, 8, 8);
  grade->AddGrowableCol(1);
  grade->Add(new wxStaticText(painel, wxID_ANY, xoTexto("Código do cliente:")), 0,
             wxALIGN_CENTER_VERTICAL);
  campoCodigo = new wxTextCtrl(painel, wxID_ANY);
  campoCodigo->SetMaxLength(30);
  grade->Add(campoCodigo, 1, wxEXPAND);
  grade->Add(new wxStaticText(painel, wxID_ANY, xoTexto("Chave de ativação:")), 0,
             wxALIGN_CENTER_VERTICAL);
  campoChave = new wxTextCtrl(painel, wxID_ANY, wxString(), wxDefaultPosition, wxSize(460, -1));
  // The limit equals the 64 hexadecimal digits that xAoAtivar demands, as the 30 above equals the
  // longest customer code.
  campoChave->SetMaxLength(64);
  grade->Add(campoChave, 1, wxEXPAND);
  sizer->Add(grade, 0, wxEXPAND | wxLEFT | wxRIGHT, 12);

  textoMensagem = new wxStaticText(painel, wxID_ANY, wxString());
  sizer->Add(textoMensagem, 0, wxEXPAND | wxALL, 12);

  auto* botoes = new wxBoxSizer(wxHORIZONTAL);
  botaoAtivar = new wxButton(painel, wxID_OK, xoTexto("Ativar"));
  botoes->Add(botaoAtivar, 0, wxRIGHT, 8);
  botaoCancelar = new wxButton(painel, wxID_CANCEL, xoTexto("Cancelar"));
  botoes->Add(botaoCancelar, 0);
  sizer->Add(botoes, 0, wxALIGN_RIGHT | wxALL, 12);
  painel->SetSizer(sizer);

  auto* sizerDialogo = new wxBoxSizer(wxVERTICAL);
  sizerDialogo->Add(painel, 1, wxEXPAND);
  SetSizerAndFit(sizerDialogo);
  // Enter presses "Ativar", Escape "Cancelar": both reach the handlers below.
  botaoAtivar->SetDefault();
  Centre(wxBOTH);

  // Neither handler calls Skip(), so wxDialog's own treatment of wxID_OK and wxID_CANCEL does not
  // run. Otherwise "Ativar" would end the dialog before the server had answered.
  botaoAtivar->Bind(wxEVT_BUTTON, &JanelaAtivacao::xAoAtivar, this);
  botaoCancelar->Bind(wxEVT_BUTTON, &JanelaAtivacao::xAoCancelar, this);
  Bind(wxEVT_CLOSE_WINDOW, &JanelaAtivacao::xAoFechar, this);
}

JanelaAtivacao::~JanelaAtivacao() {
  // The pending attempt goes first, as its callback holds this and would write resposta; the
  // secrets are wiped last, when nothing can use them any more.
  agenda.xCancelar(proximaTentativa);
  postagem.xEncerrar();
  // The request under way is waited for; nothing it posted runs.
  vida.xEncerrar();
  xApagarResposta(resposta);
}

// EndModal may only be called while the modal loop runs. A dialog shown with Show() gets its
// return code set and is hidden instead, which is also how xAoResposta recognises one that has
// ended.
void JanelaAtivacao::xTerminar(int codigo) {
  if (IsModal()) {
    EndModal(codigo);
  } else {
    SetReturnCode(codigo);
    Hide();
  }
}

void JanelaAtivacao::xMostrarMensagem(const wxString& texto, bool erro) {
  textoMensagem->SetForegroundColour(erro ? wxColour(180, 0, 0) : wxColour(0, 90, 0));
  textoMensagem->SetLabel(texto);
  // Wrap puts line breaks into the current label, so it has to follow SetLabel; Layout and Fit
  // then resize the dialog to the new number of lines.
  textoMensagem->Wrap(480);
  Layout();
  Fit();
}

// One button serves three states: ignored while sending, storing only after an accepted answer,
// and otherwise a new request. Input that fails a check returns before enviando is set, so the
// fields can be corrected at once.
void JanelaAtivacao::xAoAtivar(wxCommandEvent&) {
  if (enviando) return;
  if (aceitaSemGravar) {
    xGravarAtivacao();  // the key is spent: only the storing is tried again
    return;
  }
  const std::string codigo = xaAparar(campoCodigo->GetValue().utf8_string());
  std::string chave = xaAparar(campoChave->GetValue().utf8_string());
  if (!xlCodigoClienteValido(codigo)) {
    xMostrarMensagem(xoTexto("Código do cliente inválido (letras, números e hífen, até 30)."),
                     true);
    return;
  }
  if (!xlHex64Valido(chave)) {
    xApagarSegredo(chave);
    xMostrarMensagem(xoTexto("Chave de ativação inválida (64 caracteres hexadecimais: 0-9 e A-F)."),
                     true);
    return;
  }
  enviando = true;
  botaoAtivar->Disable();
  botaoCancelar->Disable();
  xMostrarMensagem(xoTexto("Ativando..."), false);

  std::string url = xaUrlApi(fabrica, "cliente/ativar");
  // Members in the order of their keys: "chaveAtivacao" first.
  std::string corpo = nlohmann::json{{"chaveAtivacao", chave}, {"codigoCliente", codigo}}.dump();
  // The key now lives on in corpo, which the task wipes after the POST. The worker touches only
  // its captured strings and tempos, never the controls.
  xApagarSegredo(chave);
  const Ficha ficha = vida.xoFicha();
  sequencias.consultas.xAdicionar(ficha.xoTarefa(
      [this, ficha, url = std::move(url), corpo = std::move(corpo)]() mutable {
        RespostaHttp http = xoPostJson(url, corpo, std::string(), tempos);
        xApagarSegredo(corpo);
        // A request that did not complete is reported as status 0, so xAoResposta can tell a
        // connection failure from an HTTP refusal.
        const long status = http.concluida ? http.status : 0;
        // The answer may carry the token and the zip password, so its text is moved to the UI
        // thread and wiped there after use.
        ficha.xPostar(postagem, [this, status, texto = std::move(http.corpo),
                                 erro = std::move(http.erro)]() mutable {
          xAoResposta(status, texto, erro);
          xApagarSegredo(texto);
        });
      }));
}

void JanelaAtivacao::xAoResposta(long status, const std::string& corpo, const std::string& erro) {
  enviando = false;
  botaoAtivar->Enable();
  botaoCancelar->Enable();
  // A close that could not be refused ended the dialog during the request.
  if (!IsModal() && !IsShown()) return;
  if (status == 0) {
    xLogErro("ativação: falha de conexão: " + erro);
    xMostrarMensagem(xoTexto("Não foi possível conectar ao servidor: " + erro), true);
    return;
  }
  if (status == 200) {
    // Parsing goes into a local, so a malformed answer leaves resposta as it was. The assignment
    // copies, hence the wipe of the local afterwards.
    RespostaAtivacao local;
    std::string motivo;
    if (!xlValidarRespostaAtivacao(corpo, local, motivo)) {
      xLogErro("ativação: resposta inválida do servidor: " + motivo);
      xMostrarMensagem(xoTexto("Resposta inválida do servidor (" + motivo + ")."), true);
      return;
    }
    xApagarResposta(resposta);
    resposta = local;
    xApagarResposta(local);
    xGravarAtivacao();
    return;
  }
  // The server's own message is preferred, except for 429, which gets a fixed text. Without a
  // message the status is shown: an empty answer with 403 gives "Ativação recusada (HTTP 403).".
  std::string texto = xaMensagemErroApi(corpo);
  if (status == 429) texto = "Muitas tentativas. Aguarde alguns minutos e tente de novo.";
  if (texto.empty()) texto = "Ativação recusada (HTTP " + std::to_string(status) + ").";
  xLogAviso("ativação recusada: HTTP " + std::to_string(status));
  xMostrarMensagem(xoTexto(texto), true);
}

void JanelaAtivacao::xDefinirEnviando(bool sim) {
  enviando = sim;
  botaoAtivar->Enable(!sim);
  botaoCancelar->Enable(!sim);
}

void JanelaAtivacao::xGravarAtivacao() {
  // A nonzero id means a pause between attempts is pending; a second chain would store the same
  // answer twice.
  if (proximaTentativa != 0) return;  // the attempts are already under way
  xTentarGravar(1);
}

void JanelaAtivacao::xTentarGravar(int tentativa) {
  // The timer that led here has fired, so its id is forgotten; otherwise xGravarAtivacao would
  // refuse every later retry.
  proximaTentativa = 0;
  std::string erro;
  if (config.xlGravarAtivacao(resposta, erro)) {
    xLogInfo("ativação concluída para o cliente " + std::to_string(resposta.clienteId));
    xDefinirEnviando(false);
    aceitaSemGravar = false;
    // The secrets are wiped only after the store succeeded, since until then resposta is the only
    // place that keeps the answer.
    xApagarResposta(resposta);
    xTerminar(wxID_OK);
    return;
  }
  xLogErro("ativação: falha ao gravar suporte.ini (tentativa " + std::to_string(tentativa) +
           "): " + erro);
  // Attempts 1 and 2 schedule the next one, the third gives up: with the 400 ms pause, a lasting
  // failure is reported after roughly 800 ms.
  if (tentativa < 3) {
    // Like a request under way: no button, and a close waits.
    xDefinirEnviando(true);
    proximaTentativa =
        agenda.xnDepois(kPausaGravacaoMs, [this, tentativa] { xTentarGravar(tentativa + 1); });
    return;
  }
  // The buttons come back but the fields stay disabled, because the key cannot be used again. The
  // next press reaches xGravarAtivacao through aceitaSemGravar and starts a new round of three
  // attempts.
  xDefinirEnviando(false);
  aceitaSemGravar = true;
  campoCodigo->Disable();
  campoChave->Disable();
  botaoAtivar->SetLabel(xoTexto("Tentar gravar de novo"));
  xMostrarMensagem(
      xoTexto("A ativação foi aceita pelo servidor, mas não foi possível gravar a configuração "
              "neste computador (" +
              erro +
              ").\n\nNÃO feche esta janela: a chave de ativação já foi usada. Confira o espaço "
              "em disco, o antivírus e a permissão da pasta " +
              xaTextoCaminho(config.caminho.parent_path()) +
              " e clique em \"Tentar gravar de novo\"."),
      true);
}

bool JanelaAtivacao::xlConfirmarAbandono() {
  if (!aceitaSemGravar) return true;
  return xlPerguntar(this, "Fechar mesmo assim?",
                     "A ativação já foi aceita pelo servidor, mas ainda NÃO foi gravada neste "
                     "computador.\n\nSe fechar agora, a chave de ativação (de uso único) se perde "
                     "e será preciso pedir uma nova ao suporte.",
                     "Fechar", "Voltar", true, wxICON_WARNING);
}

void JanelaAtivacao::xAoCancelar(wxCommandEvent&) {
  // Escape also arrives here, so the state is tested as well as the button being disabled.
  if (enviando) return;
  if (xlConfirmarAbandono()) xTerminar(wxID_CANCEL);
}

void JanelaAtivacao::xAoFechar(wxCloseEvent& evento) {
  if (enviando) {
    // A close that cannot be vetoed ends the dialog even with a request or a storing pause under
    // way; xAoResposta then finds it hidden or no longer modal and drops the answer.
    if (evento.CanVeto()) {
      evento.Veto();
    } else {
      xTerminar(wxID_CANCEL);
    }
    return;
  }
  // The question comes first even for a close that cannot be refused; its answer then makes no
  // difference.
  if (xlConfirmarAbandono() || !evento.CanVeto()) {
    xTerminar(wxID_CANCEL);
  } else {
    evento.Veto();
  }
}

}  // namespace vantor

namespace vantor {

bool xlAtivarNovamente(wxWindow* pai, const ConfigFabrica& fabrica, ConfiguracaoLocal& config,
                       Agenda& agenda, Sequencias& sequencias) {
  bool reativado = false;
  {
    JanelaAtivacao janela(pai, fabrica, config, agenda, sequencias);
    reativado = janela.ShowModal() == wxID_OK && config.ativado;
  }
  if (!reativado) xLogInfo("reativação cancelada");
  return reativado;
}

}  // namespace vantor
