#pragma once

// The program's one main window, the frame that shows the support session
// (SessaoSuporte) as its view (VistaSessao): the "Situação" box with the
// status line and the attendant buttons, the menu, the notification-area
// icon, the attendant's drawing and the close (hide to the icon, or end after
// the shut-down's questions and wait). It neither makes nor owns the session:
// the composition root (MontagemPrincipal) builds both and the parts. The
// parts reach the window through AnfitriaoComplementos, their views through
// AnfitriaoVistas and the session through SessaoComplementos. UI thread only.

#include <wx/frame.h>

#include <memory>
#include <string>

#include "app/janelas/AnfitriaoVistas.h"
#include "app/janelas/DependenciasJanela.h"
#include "app/janelas/DesenhoAtendente.h"
#include "app/janelas/IconeBandeja.h"
#include "app/janelas/InicioComSessao.h"
#include "app/partes/AnfitriaoComplementos.h"
#include "app/sessao/SessaoSuporte.h"
#include "base/Fabrica.h"
#include "dialogos/ThreadUi.h"

class wxButton;
class wxMenuItem;
class wxNotebook;
class wxPanel;
class wxScrolledWindow;
class wxBoxSizer;
class wxStaticText;
class wxSizer;
class wxCloseEvent;

class wxTimerEvent;

namespace vantor {

struct AcaoContratante;
class ConfiguracaoLocal;

class JanelaPrincipal : public wxFrame,
                        public AnfitriaoComplementos,
                        public AnfitriaoVistas,
                        public VistaSessao {
 public:
  // Shows `sessao`, which must outlive the window (the window ends it when
  // it goes: xEncerrarTudo).
  JanelaPrincipal(const ConfigFabrica& fabrica, ConfiguracaoLocal& config, SessaoSuporte& sessao,
                  DependenciasJanela dependencias);
  ~JanelaPrincipal() override;

  // Started hidden: only the notification-area icon shows. Without one the
  // window never hides: it starts minimised instead.
  void xIniciarNaBandeja();

  // Status line and attendant buttons, shown from the session's state.
  void xAtualizarStatus() override;
  void xAtualizarAtendentes();

  // One tick of the session's agenda (SessaoSuporte::xAoTique).
  void xTique();

  // "Ativar novamente" (shown when the server refused the stored token): the
  // enrolment dialog again, then the connection with the new token.
  void xAoReativar(wxCommandEvent& evento);

  // Shut-down (JanelaPrincipalEncerramento.cpp): the close (hide to the
  // icon or end), "Sair", and the stages the session runs.
  void xAoFechar(wxCloseEvent& evento);
  void xSairDeVez();
  void xIniciarEncerramento();
  void xConferirEncerramento();
  void xEncerrarTudo();
  bool xlEncerrado() const { return sessao->xlFinalizada(); }

  // The notification-area icon and the start with the session
  // (JanelaPrincipalBandeja.cpp). The icon is wanted (`bandejaPedida`) when
  // started hidden or with the start with the session on; where the session
  // has no notification area it is wanted but absent, and the window
  // minimises where it would hide.
  void xAtualizarBandeja(bool mostrar);
  bool xlBandejaPedida() const { return bandejaPedida; }
  InicioComSessao& xoInicioComSessao() { return *inicioComSessao; }
  void xAbrirDaBandeja();
  IconeBandeja* xoIconeBandeja() const { return iconeBandeja.get(); }
  wxMenuItem* xoItemInicioComSessao() const { return itemInicioComWindows; }

  // The attendant's drawing removed (peloCliente: the user asked, so the
  // attendant is told) and its notice window shown (DesenhoAtendente).
  void xLimparDesenho(bool peloCliente);
  void xMostrarAvisoDesenho(const RegiaoCaptura& regiao);
  // The "Sistemas" page, built by the maker's systems part
  // (JanelaPrincipalPartes.cpp): its systems' tabs rebuilt (by the
  // composition root once the parts exist, and by the part when the
  // customer's systems change), and the button
  // of one action made as a child of `pai`, enabled and disabled with the
  // page's (null without that part or page).
  void xMontarAbasDosSistemas() override;
  wxButton* xoBotaoAcao(wxWindow* pai, const AcaoContratante& acao);
  // The banner (logo and "Suporte <brand>") as a child of `pai`.
  wxPanel* xoMontarCabecalho(wxWindow* pai);

  // What the parts' views reach (AnfitriaoVistas).
  wxFrame* xoJanela() override { return this; }
  AreasJanela xoAreas() override;

  // What the parts reach (AnfitriaoComplementos).
  void xDefinirAvisoStatus(const std::string& aviso) override {
    sessao->xDefinirAvisoStatus(aviso);
  }
  void xFecharParaReiniciar() override;

  // VistaSessao.
  void xAoMudar(const MudancaSessao& mudanca) override;
  void xAoDesenho(const ComandoEntrada& comando, const RegiaoCaptura& regiao) override;
  void xAoTiqueEncerramento() override { xConferirEncerramento(); }

  // What the window shows, read by tests.
  SessaoSuporte& xoSessao() { return *sessao; }
  DesenhoAtendente& xoDesenhoAtendente() { return *desenho; }
  bool xlSairDeVez() const { return sairDeVez; }
  wxStaticText* xoTextoTitulo() const { return textoTitulo; }
  wxStaticText* xoTextoDetalhe() const { return textoDetalhe; }
  wxButton* xoBotaoDesconectar() const { return botaoDesconectar; }
  wxButton* xoBotaoReativar() const { return botaoReativar; }
  wxScrolledWindow* xoPainelAtendentes() const { return painelAtendentes; }
  wxMenuItem* xoItemVerificar() const { return itemVerificar; }
  // The main notebook ("Suporte" and the parts' tabs).
  wxNotebook* xoAbas() const { return abas; }

 private:
  void xMontarMenu();
  void xMontarInterface();
  void xAjustarTamanho();
  void xAoMenuVerificar();
  void xMostrarDiagnostico(const std::string& texto);
  // One tick (xTique) for a timer event. Nothing binds it: the session's
  // tick runs on its agenda, which calls the session itself.
  void xAoTemporizador(wxTimerEvent& evento);

  ConfigFabrica fabrica;
  ConfiguracaoLocal& config;
  DependenciasJanela dependencias;
  // Posts to this window from any thread; ends with the window.
  PostagemUi postagem{this};
  SessaoSuporte* sessao;
  std::unique_ptr<DesenhoAtendente> desenho;
  bool verificando = false;
  bool reiniciando = false;  // the end is a restart (self-update): no question
  bool sairDeVez = false;    // "Sair": the close ends instead of hiding
  bool balaoMostrado = false;
  bool bandejaPedida = false;
  bool semBandejaAvisado = false;
  std::unique_ptr<IconeBandeja> iconeBandeja;
  std::unique_ptr<InicioComSessao> inicioComSessao;

  wxStaticText* textoTitulo = nullptr;
  wxStaticText* textoDetalhe = nullptr;
  wxButton* botaoDesconectar = nullptr;
  wxButton* botaoReativar = nullptr;
  wxPanel* paginaSuporte = nullptr;
  wxWindow* dentroSituacao = nullptr;
  wxSizer* sizerSituacao = nullptr;
  wxSizer* sizerBotoes = nullptr;
  wxScrolledWindow* painelAtendentes = nullptr;
  wxBoxSizer* sizerAtendentes = nullptr;
  wxNotebook* abas = nullptr;
  wxMenuItem* itemVerificar = nullptr;
  wxMenuItem* itemInicioComWindows = nullptr;
};

// The frame's height: the display's client height minus 20, at most 760
// device-independent pixels (`maximo`, already scaled), never below the
// minimum of 580.
int xnAlturaJanela(int alturaAreaTela, int maximo);

}  // namespace vantor
