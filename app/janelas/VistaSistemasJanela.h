#pragma once

// The maker's systems part's view over the main window: the buttons and
// boxes go into the window's "Sistemas" page (PaginaSistemas), the attention
// and the questions to its frame, the boxes an action opens through
// DialogosJanela (an empty function: the box is cancelled, a message is not
// shown). UI thread only.

#include <wx/button.h>
#include <wx/weakref.h>

#include <memory>
#include <vector>

#include "app/janelas/DialogosJanela.h"
#include "app/partes/VistaSistemas.h"

class wxWindow;

namespace vantor {

class AnfitriaoVistas;
class PaginaSistemas;

class VistaSistemasJanela final : public VistaSistemas {
 public:
  // `dialogos`: the real boxes (xoDialogosJanela) or, in window tests,
  // functions that answer them.
  VistaSistemasJanela(AnfitriaoVistas& anfitriao, std::shared_ptr<PaginaSistemas> pagina,
                      DialogosJanela dialogos);

  bool xlExiste() const override;
  void xMontarAcoesGerais(std::vector<Botao> botoes) override;
  bool xlMontarAbas(std::vector<AbaSistema> abas) override;
  void xHabilitarBotoes(bool habilitados) override;
  // One more button made now as a child of `pai` (which owns it), enabled
  // and disabled with the tab's for as long as it lives (null without a
  // parent): the window's own button of an action.
  wxButton* xoBotaoAvulso(wxWindow* pai, const Botao& botao);
  void xLinhaConferencias(const std::string& texto, const CorTexto& cor) override;
  void xTextoAndamento(const std::string& texto, const CorTexto& cor) override;
  void xBarraAndamento(int percentual) override;
  void xProgressoAndamento(int percentual, const std::string& etapa) override;
  void xPulsarAndamento(const std::string& texto) override;
  void xAtualizarSituacao() override;
  void xPedirAtencao() override;
  bool xlPerguntar(const std::string& pergunta, const std::string& detalhe, const std::string& sim,
                   const std::string& nao, bool naoPadrao) override;
  void xAvisar(const std::string& titulo, const std::string& texto, bool alerta) override;
  bool xlEscolherPasta(const std::string& mensagem, std::string& pasta) override;
  int xnEscolherOpcao(const std::string& pergunta, const std::string& titulo,
                      const std::vector<std::string>& opcoes) override;
  bool xlEscolherParaExcluir(const ListaParaExcluir& lista,
                             std::vector<std::string>& escolhidos) override;

  // For tests: every button of the tab, the general ones first, then the
  // tabs' in order.
  const std::vector<wxButton*>& xoBotoes() const { return botoes; }

 private:
  wxButton* xoBotao(wxWindow* pai, const Botao& botao);

  AnfitriaoVistas& anfitriao;
  std::shared_ptr<PaginaSistemas> pagina;
  DialogosJanela dialogos;
  std::vector<wxButton*> botoes;
  std::vector<wxButton*> botoesDasAbas;
  // Made by xoBotaoAvulso: their parents are someone else's, so they may go
  // at any time.
  std::vector<wxWeakRef<wxButton>> avulsos;
};

}  // namespace vantor
