#pragma once

// What the maker's systems part (ComplementoSistemas) shows in the main
// window: the buttons of the "Sistemas" tab (the general actions, and a tab
// per customer's system with its backup buttons and its tools), the line of
// the checks kept for the attendant, the "Andamento" box, the situation line,
// the window asking for the user's attention, its yes/no questions and the
// boxes an action opens (a message, the folder chooser, the choice among
// options, the old-backups delete dialog). The part decides what each shows
// and what each button does; the view only draws. Implemented over the
// window's "Sistemas" page by VistaSistemasJanela, which the composition root
// builds and gives the part; one double in testes/app.
//
// Thread rules: UI thread only (a worker's progress is posted back by the
// part). A button's action runs on the UI thread, inside the click's handler.

#include <functional>
#include <string>
#include <vector>

#include "app/partes/CorTexto.h"
#include "contratante/BackupsAntigos.h"

namespace vantor {

class VistaSistemas {
 public:
  // A button: its label, its tool tip (empty: none) and its click.
  struct Botao {
    std::string rotulo;
    std::string descricao;
    std::function<void()> aoClicar;
  };
  // The tab of one customer's system: a "Backup" box with its buttons (each
  // with its `descricao`, if any, in grey under it instead of a tool tip)
  // and a "Ferramentas" box with the system's own actions (no box when there
  // are none).
  struct AbaSistema {
    std::string nome;
    std::vector<Botao> backup;
    std::vector<Botao> ferramentas;
  };

  virtual ~VistaSistemas() = default;

  // Whether the tab exists (the window has a catalogue of the maker's
  // systems). Without it the calls that draw do nothing (xlMontarAbas
  // answers false); the attention and the questions still reach the window.
  virtual bool xlExiste() const = 0;

  // The row of general actions, once, in this order.
  virtual void xMontarAcoesGerais(std::vector<Botao> botoes) = 0;
  // Replaces the systems' tabs with these, in this order (the buttons of
  // the tabs removed go with them); then the page is a tab of the main
  // notebook exactly while the customer has systems. True when it is one.
  virtual bool xlMontarAbas(std::vector<AbaSistema> abas) = 0;
  // Every button of the tab, general or not, enabled or disabled (with any
  // other button of an action the view made for the window).
  virtual void xHabilitarBotoes(bool habilitados) = 0;

  // The line of the checks kept for the attendant, shown with this text in
  // this colour.
  virtual void xLinhaConferencias(const std::string& texto, const CorTexto& cor) = 0;
  // The "Andamento" box: its text in that colour (CorTexto() for the
  // window's normal text colour); the gauge at `percentual` clamped to
  // 0..100; one progress step (gauge and "etapa (N%)"); a task without steps
  // (the gauge pulses, the text in the normal colour).
  virtual void xTextoAndamento(const std::string& texto, const CorTexto& cor) = 0;
  virtual void xBarraAndamento(int percentual) = 0;
  virtual void xProgressoAndamento(int percentual, const std::string& etapa) = 0;
  virtual void xPulsarAndamento(const std::string& texto) = 0;
  // The situation line read again from the configuration (nothing once the
  // shut-down began).
  virtual void xAtualizarSituacao() = 0;

  // The tab selected and the window restored, raised and asking for the
  // user's attention (a request of support waits for the user).
  virtual void xPedirAtencao() = 0;
  // A yes/no question over the window (dialogos/Pergunta.h, question icon):
  // true exactly when the user chose `sim`. Modal: events, posted calls and
  // ticks run while it waits.
  virtual bool xlPerguntar(const std::string& pergunta, const std::string& detalhe,
                           const std::string& sim, const std::string& nao, bool naoPadrao) = 0;

  // The boxes an action opens over the window, modal like the questions.
  // A message with an OK button, with the information icon, or the warning
  // one when `alerta`.
  virtual void xAvisar(const std::string& titulo, const std::string& texto, bool alerta) = 0;
  // True with the chosen existing folder (UTF-8; empty when it cannot be
  // converted); false when closed with anything but OK.
  virtual bool xlEscolherPasta(const std::string& mensagem, std::string& pasta) = 0;
  // The index of the chosen option, or -1 when cancelled.
  virtual int xnEscolherOpcao(const std::string& pergunta, const std::string& titulo,
                              const std::vector<std::string>& opcoes) = 0;
  // The delete dialog: true with the chosen paths once confirmed.
  virtual bool xlEscolherParaExcluir(const ListaParaExcluir& lista,
                                     std::vector<std::string>& escolhidos) = 0;
};

}  // namespace vantor
