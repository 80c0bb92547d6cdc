#pragma once

// The enrolment dialog: the customer code and the one-time enrolment key go
// to the server's "cliente/ativar"; the answer (token, customer, zip
// password) is stored in suporte.ini. The key is spent once the server
// accepts it, so an answer that cannot be stored is kept in memory, the
// storing can be retried, and closing asks first.
//
// Threads: everything runs on the UI thread but the request, which runs on
// the `consultas` sequence, only performs the POST and posts its result back
// through `postagem`, both under the dialog's life (base/Vida.h). The
// destructor ends that life: the request under way is waited for, no posted
// call outlives the dialog.

#include <wx/dialog.h>

#include <string>

#include "dialogos/ThreadUi.h"

#include "base/Agenda.h"
#include "base/Fabrica.h"
#include "base/RespostaAtivacao.h"
#include "base/Sequencias.h"
#include "base/Vida.h"
#include "servidor/Http.h"

class wxButton;
class wxCloseEvent;
class wxCommandEvent;
class wxStaticText;
class wxTextCtrl;

namespace vantor {

class ConfiguracaoLocal;

class JanelaAtivacao : public wxDialog {
 public:
  // The parent may be null. ShowModal() gives wxID_OK only once the answer
  // is stored in `config`. `agenda`: where the pauses between storing
  // attempts run; `sequencias`: where the request runs (`consultas`); both
  // the composition root's, made before the main window (the dialog also
  // runs at the first start), and both must outlive the dialog. `tempos`:
  // the request's time limits (tests shorten them).
  JanelaAtivacao(wxWindow* pai, const ConfigFabrica& fabrica, ConfiguracaoLocal& config,
                 Agenda& agenda, Sequencias& sequencias, TemposHttp tempos = {});
  // Waits for the request worker, then overwrites the kept secrets.
  ~JanelaAtivacao() override;

  void xAoAtivar(wxCommandEvent& evento);
  // The server's answer, on the UI thread; status 0: no HTTP answer.
  void xAoResposta(long status, const std::string& corpo, const std::string& erro);
  // Stores the accepted answer: up to three attempts, kPausaGravacaoMs
  // apart on the agenda (the dialog answers meanwhile, as while it sends).
  void xGravarAtivacao();
  void xMostrarMensagem(const wxString& texto, bool erro);
  // True when the dialog may close (asks first when the answer is not stored).
  bool xlConfirmarAbandono();
  void xAoFechar(wxCloseEvent& evento);

  // For tests: the controls and the states.
  wxTextCtrl* xoCampoCodigo() const { return campoCodigo; }
  wxTextCtrl* xoCampoChave() const { return campoChave; }
  wxButton* xoBotaoAtivar() const { return botaoAtivar; }
  wxButton* xoBotaoCancelar() const { return botaoCancelar; }
  wxStaticText* xoTextoMensagem() const { return textoMensagem; }
  bool xlEnviando() const { return enviando; }
  bool xlAceitaSemGravar() const { return aceitaSemGravar; }

  // The pause between two storing attempts (400 ms).
  static constexpr int kPausaGravacaoMs = 400;

 private:
  void xAoCancelar(wxCommandEvent& evento);
  void xTerminar(int codigo);
  void xTentarGravar(int tentativa);
  void xDefinirEnviando(bool sim);

  ConfigFabrica fabrica;
  ConfiguracaoLocal& config;
  TemposHttp tempos;
  wxTextCtrl* campoCodigo = nullptr;
  wxTextCtrl* campoChave = nullptr;
  wxButton* botaoAtivar = nullptr;
  wxButton* botaoCancelar = nullptr;
  wxStaticText* textoMensagem = nullptr;
  Sequencias& sequencias;
  // The request posts its answer through this; it ends with the dialog.
  PostagemUi postagem{this};
  bool enviando = false;  // UI thread
  bool aceitaSemGravar = false;
  Agenda& agenda;
  Agenda::Id proximaTentativa = 0;
  RespostaAtivacao resposta;
  // The request and what it posts hold a token of it.
  Vida vida;
};

// "Ativar novamente": the dialog over `pai`, modal, on the main window's
// agenda and sequences; true once a new enrolment is stored in `config` (a
// cancel is logged).
bool xlAtivarNovamente(wxWindow* pai, const ConfigFabrica& fabrica, ConfiguracaoLocal& config,
                       Agenda& agenda, Sequencias& sequencias);

}  // namespace vantor
