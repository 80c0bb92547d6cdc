#pragma once

// The program's one main window: the "Situação" box with the status line and
// the attendant buttons, the menu, the link with the support server (the
// WebSocket client and the dispatch of its messages), the support call and
// the one-second tick. The engines and the other windows of a session are
// reached through interfaces (MotorTela, ComplementosJanela) and may be
// absent. UI thread only; workers post back with CallAfter.

#include <wx/frame.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/ComplementosJanela.h"
#include "app/IconeBandeja.h"
#include "app/MaquinaChamado.h"
#include "base/Catalogo.h"
#include "base/EtapasInadiaveis.h"
#include "base/Fabrica.h"
#include "base/Relogio.h"
#include "servidor/ClienteWs.h"
#include "servidor/RegistrosServidor.h"
#include "tela/JanelaDesenho.h"
#include "tela/MotorTela.h"

class wxButton;
class wxMenuItem;
class wxNotebook;
class wxPanel;
class wxScrolledWindow;
class wxBoxSizer;
class wxStaticText;
class wxGauge;
class wxSizer;
class wxCloseEvent;

namespace vantor {

class ConfiguracaoLocal;
class JanelaPrincipal;
namespace contratante {
class PlataformaContratante;
}
class TextoAjustavel;

// What the window is built with besides the configurations. The defaults are
// the program's; tests replace them.
struct DependenciasJanela {
  // The monotonic clock of the call flow, the parts and their dialogs (null:
  // the system's); it must outlive the window.
  Relogio* relogio = nullptr;
  // The machine under the services of the maker's systems (null: they fail,
  // saying so); it must outlive the window.
  contratante::PlataformaContratante* plataforma = nullptr;
  // The remote-screen engine, given the window's callbacks (null: absent;
  // calls cannot start).
  std::function<std::unique_ptr<MotorTela>(MotorTela::Eventos)> criarMotorTela;
  // The overlay that shows the attendant's drawing (null: nothing painted).
  std::function<std::unique_ptr<SuperficieDesenho>()> criarSuperficieDesenho;
  // The parts that plug in, built for this window once its controls exist
  // (null: the do-nothing defaults).
  std::function<std::unique_ptr<ComplementosJanela>(JanelaPrincipal&)> criarComplementos;
  // The icon next to the clock (null: the one the session offers, if any).
  CriadorIconeBandeja criarIconeBandeja;
  // The WebSocket client's times (the production ones by default).
  TemposWs temposWs;
  int periodoTemporizadorMs = 1000;
  // Shut-down: how long the workers may take and how long the final steps
  // may take (each 20 s), the timer's period meanwhile, and how the process
  // ends at once on the forced paths (null: _exit(0)).
  int limiteEncerramentoMs = 20000;
  int periodoEncerramentoMs = 200;
  std::function<void()> sairAgora;
  // Stages that must not be cut short (the file swap of a component update
  // or roll-back, and its undo): past `limiteEncerramentoMs` the shut-down
  // waits for them instead of forcing the end, at most
  // `limiteEtapasInadiaveisMs` from its start; once they are over, what still
  // runs gets `limiteEncerramentoMs` again. Null: the process's registry.
  std::shared_ptr<EtapasInadiaveis> etapasInadiaveis;
  int limiteEtapasInadiaveisMs = 300000;
};

// The voice panel's controls in the "Situação" box, filled by the voice part.
struct PainelVoz {
  wxWindow* pagina = nullptr;  // laid out again after a change
  wxStaticText* titulo = nullptr;
  wxStaticText* texto = nullptr;
  wxStaticText* gravando = nullptr;
  wxButton* pararGravacao = nullptr;
  wxButton* ligar = nullptr;
  wxButton* atender = nullptr;
  wxButton* recusar = nullptr;
  wxButton* minhaCamera = nullptr;
  wxButton* verCamera = nullptr;
  wxButton* mudo = nullptr;
  wxButton* desligar = nullptr;
};

// The program's defaults (the engines and parts that exist).
DependenciasJanela xoDependenciasPadrao();

class JanelaPrincipal : public wxFrame {
 public:
  JanelaPrincipal(const ConfigFabrica& fabrica, ConfiguracaoLocal& config);
  JanelaPrincipal(const ConfigFabrica& fabrica, ConfiguracaoLocal& config,
                  DependenciasJanela dependencias);
  ~JanelaPrincipal() override;

  // Started hidden: only the notification-area icon shows. Without one the
  // window never hides: it starts minimised instead.
  void xIniciarNaBandeja();

  // Status line and attendant buttons, recomputed from the state.
  void xAtualizarStatus();
  void xAtualizarAtendentes();

  // Remote screen (JanelaPrincipalTela.cpp): the engine reported the
  // transmission on or off; one drawing command of the attendant; the
  // drawing removed (peloCliente: the user asked, so the attendant is told);
  // the notice window over the region's bottom-right corner.
  void xAoTransmissao(std::int64_t chamadoId, bool ligada);
  void xAoDesenho(const ComandoEntrada& comando, const RegiaoCaptura& regiao);
  void xLimparDesenho(bool peloCliente);
  void xMostrarAvisoDesenho(const RegiaoCaptura& regiao);
  const JanelaDesenho* xoDesenho() const { return desenho.get(); }
  wxFrame* xoAvisoDesenho() const { return avisoDesenho.get(); }

  // Server connection and dispatch (UI thread).
  void xIniciarWs();
  void xAoEstadoWs(EstadoWs estado, const std::string& texto);
  void xAoMensagem(const MensagemServidor& msg);

  // Call flow.
  void xAoClicarAtendente(std::int64_t atendenteId, const std::string& nome);
  void xAoDesconectar();
  void xAplicar(const AcaoChamado& acao, const std::string& motivo);
  // "Ativar novamente": the enrolment dialog again, then the connection with
  // the new token.
  void xAoReativar();

  // One tick of the timer.
  void xTique();

  // Shut-down: the close (hide to the icon or end), "Sair", and the stages.
  void xAoFechar(wxCloseEvent& evento);
  void xSairDeVez();
  void xIniciarEncerramento();
  void xConferirEncerramento();
  void xEncerrarTudo();
  bool xlEncerrado() const { return encerrado; }

  // The notification-area icon and the start with the session. The icon is
  // wanted (`bandejaPedida`) when started hidden or with the start with the
  // session on; where the session has no notification area it is wanted but
  // absent, and the window minimises where it would hide.
  void xAtualizarBandeja(bool mostrar);
  bool xlBandejaPedida() const { return bandejaPedida; }
  void xPrepararInicioComWindows();
  void xAplicarInicioComWindows(bool ligar, bool gravar);
  void xAoMenuInicioComWindows(bool ligado);
  void xAbrirDaBandeja();
  IconeBandeja* xoIconeBandeja() const { return iconeBandeja.get(); }
  wxMenuItem* xoItemInicioComSessao() const { return itemInicioComWindows; }

  std::string xaAtendenteChat() const;
  std::int64_t xnAgora() const { return dependencias.relogio->xnAgoraMs(); }
  Relogio& xoRelogio() const { return *dependencias.relogio; }
  contratante::PlataformaContratante* xoPlataforma() const { return dependencias.plataforma; }

  // The state, read by the parts that plug in and by tests.
  const MaquinaChamado& xoChamado() const { return chamado; }
  EstadoWs xoEstadoWs() const { return estadoWs; }
  const std::string& xaAvisoStatus() const { return avisoStatus; }
  void xDefinirAvisoStatus(const std::string& aviso) { avisoStatus = aviso; }
  ClienteWs* xoClienteWs() { return clienteWs.get(); }
  wxStaticText* xoTextoTitulo() const { return textoTitulo; }
  wxStaticText* xoTextoDetalhe() const { return textoDetalhe; }
  wxButton* xoBotaoDesconectar() const { return botaoDesconectar; }
  wxButton* xoBotaoReativar() const { return botaoReativar; }
  wxButton* xoBotaoChat() const { return botaoChat; }
  wxScrolledWindow* xoPainelAtendentes() const { return painelAtendentes; }
  wxMenuItem* xoItemVerificar() const { return itemVerificar; }
  wxTimer& xoTemporizador() { return temporizador; }
  PainelVoz xoPainelVoz() const;
  const std::vector<ServidorIce>& xoServidoresIce() const { return servidoresIce; }
  std::int64_t xnProximaConsultaVersao() const { return proximaConsultaVersao; }
  ComplementosJanela& xoComplementos() { return *complementos; }
  const ConfigFabrica& xoFabrica() const { return fabrica; }
  ConfiguracaoLocal& xoConfig() { return config; }
  const std::filesystem::path& xoPastaTemporaria() const { return pastaTemporaria; }
  MotorTela* xoMotorTela() { return motorTela.get(); }

  // Which of the maker's systems this computer uses: read from suporte.ini
  // when the window is built, replaced by the Sistemas part when the server
  // sends the customer's list (it also stores it). UI thread.
  const SistemasCliente& xoSistemasCliente() const { return sistemasCliente; }
  void xDefinirSistemasCliente(const SistemasCliente& sistemas) { sistemasCliente = sistemas; }

  // The "Sistemas" page and its parts (all null when the catalogue is empty).
  wxNotebook* xoAbas() const { return abas; }
  wxScrolledWindow* xoPaginaSistemas() const { return paginaSistemas; }
  wxSizer* xoSizerAcoesGerais() const { return sizerAcoesGerais; }
  wxNotebook* xoAbasSistemas() const { return abasSistemas; }
  wxGauge* xoBarraAndamento() const { return barraAndamento; }
  TextoAjustavel* xoTextoAndamento() const { return textoAndamento; }
  TextoAjustavel* xoTextoSituacao() const { return textoSituacao; }
  TextoAjustavel* xoTextoConferencias() const { return textoConferencias; }

  // The one task worker (a backup, an action on the customer's systems, a
  // component update, the app download): only one task at a time. UI
  // thread. False, and nothing started, while `tarefaEmAndamento` is set.
  // Otherwise joins the previous worker, sets `tarefaEmAndamento` and
  // `tarefaOcupada`, clears `cancelarTarefa` and runs `trabalho` on a new
  // worker, which clears `tarefaOcupada` as its last step. The task's end
  // handler (on the UI thread) clears `tarefaEmAndamento`.
  bool xlIniciarTarefa(std::function<void()> trabalho);

  // Set by the owners of those states (tasks, transmission, shut-down,
  // version query).
  std::atomic<bool> tarefaEmAndamento{false};
  std::atomic<bool> tarefaOcupada{false};
  std::atomic<bool> cancelarTarefa{false};
  std::atomic<bool> consultandoVersao{false};
  bool transmitindo = false;
  bool encerrando = false;
  bool reiniciando = false;  // the end is a restart (self-update): no question
  bool sairDeVez = false;    // "Sair": the close ends instead of hiding

 private:
  void xCriarMotor();
  void xMontarMenu();
  void xMontarInterface();
  wxPanel* xoMontarCabecalho(wxWindow* pai);
  void xAjustarTamanho();
  void xAoMenuVerificar();
  void xMostrarDiagnostico(const std::string& texto);
  void xAoTemporizador(wxTimerEvent& evento);
  bool xlTrabalhadoresOcupados() const;

  // Shared with the watchdog of the final steps, which may outlive the window.
  struct EstadoFinal {
    std::atomic<const char*> etapa{"início"};
    std::atomic<bool> terminou{false};
  };

  ConfigFabrica fabrica;
  ConfiguracaoLocal& config;
  DependenciasJanela dependencias;
  std::filesystem::path pastaTemporaria;
  std::unique_ptr<MotorTela> motorTela;
  std::unique_ptr<JanelaDesenho> desenho;
  wxWeakRef<wxFrame> avisoDesenho;
  // The notice window has no parent: it goes with this window.
  struct FimAvisoDesenho {
    wxWeakRef<wxFrame>& aviso;
    ~FimAvisoDesenho() {
      if (aviso) aviso->Destroy();
    }
  } fimAvisoDesenho{avisoDesenho};
  std::unique_ptr<ComplementosJanela> complementos;
  std::unique_ptr<ClienteWs> clienteWs;
  std::thread threadTarefa;
  std::thread threadDiagnostico;
  std::atomic<bool> verificando{false};
  std::atomic<bool> diagnosticoOcupado{false};
  std::int64_t proximaConsultaVersao = 0;
  std::vector<ServidorIce> servidoresIce;
  SistemasCliente sistemasCliente;
  EstadoWs estadoWs = EstadoWs::parado;
  MaquinaChamado chamado;
  std::string nomeAtendenteChamada;
  std::string atendenteTransferida;
  std::string avisoStatus;
  std::vector<AtendenteInfo> atendentes;
  int profundidadeTique = 0;
  bool encerrado = false;
  std::int64_t inicioEncerramento = 0;
  // The shut-down's limit counts from here (moved when the stages it waited
  // for are over), and the stages it waits for, as logged.
  std::int64_t inicioPrazoEncerramento = 0;
  std::string etapasAguardadas;
  std::shared_ptr<EstadoFinal> estadoFinal;
  bool balaoMostrado = false;
  bool iniciadoNaBandeja = false;
  bool bandejaPedida = false;
  bool semBandejaAvisado = false;
  std::unique_ptr<IconeBandeja> iconeBandeja;

  wxStaticText* textoTitulo = nullptr;
  wxStaticText* textoDetalhe = nullptr;
  wxButton* botaoDesconectar = nullptr;
  wxButton* botaoReativar = nullptr;
  wxButton* botaoChat = nullptr;
  wxPanel* paginaSuporte = nullptr;
  wxStaticText* textoTituloVoz = nullptr;
  wxStaticText* textoVoz = nullptr;
  wxStaticText* textoGravando = nullptr;
  wxButton* botaoPararGravacao = nullptr;
  wxButton* botaoLigar = nullptr;
  wxButton* botaoAtender = nullptr;
  wxButton* botaoRecusar = nullptr;
  wxButton* botaoMinhaCamera = nullptr;
  wxButton* botaoVerCamera = nullptr;
  wxButton* botaoMudo = nullptr;
  wxButton* botaoDesligar = nullptr;
  wxScrolledWindow* painelAtendentes = nullptr;
  wxBoxSizer* sizerAtendentes = nullptr;
  wxNotebook* abas = nullptr;
  wxScrolledWindow* paginaSistemas = nullptr;
  wxSizer* sizerAcoesGerais = nullptr;
  wxNotebook* abasSistemas = nullptr;
  wxGauge* barraAndamento = nullptr;
  TextoAjustavel* textoAndamento = nullptr;
  TextoAjustavel* textoSituacao = nullptr;
  TextoAjustavel* textoConferencias = nullptr;
  wxMenuItem* itemVerificar = nullptr;
  wxMenuItem* itemInicioComWindows = nullptr;
  wxTimer temporizador;
};

// The colour of a "#RRGGBB" text, or the fallback when the text is not one.
wxColour xoCor(const std::string& texto, const wxColour& reserva);

// The logo's size at a height of 48 pixels: width * 48 / height (integer
// division; a height of 0 counts as 1, a width below 1 becomes 1).
wxSize xoTamanhoLogo(int largura, int altura);

// The frame's height: the display's client height minus 20, at most 760
// device-independent pixels (`maximo`, already scaled), never below the
// minimum of 580.
int xnAlturaJanela(int alturaAreaTela, int maximo);

// Top-left corner of the drawing notice window of that size: 16 pixels left
// of and 56 above the region's bottom-right corner.
wxPoint xoPosicaoAvisoDesenho(const RegiaoCaptura& regiao, int largura, int altura);

}  // namespace vantor
