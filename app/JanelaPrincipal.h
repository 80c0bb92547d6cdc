#pragma once

// The program's one main window: the "Situação" box with the status line and
// the attendant buttons, the menu, the link with the support server (the
// WebSocket client and the dispatch of its messages), the support call and
// the one-second tick. The engines and the other windows of a session are
// reached through interfaces (MotorTela, ComplementosJanela) and may be
// absent; the parts reach the window through AnfitriaoComplementos. UI
// thread only; workers post back through the window's PostagemUi.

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

#include "app/AnfitriaoComplementos.h"
#include "app/ComplementosJanela.h"
#include "app/Cor.h"
#include "app/IconeBandeja.h"
#include "app/MaquinaChamado.h"
#include "app/TarefaJanela.h"
#include "app/ThreadUi.h"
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

// What the window is built with besides the configurations: the program's
// choices come from its start-up (xoDependenciasPrograma), tests give doubles.
struct DependenciasJanela {
  // The monotonic clock of the call flow, the parts and their dialogs; it
  // must outlive the window.
  std::reference_wrapper<Relogio> relogio = xoRelogioSistema();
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
  std::function<std::unique_ptr<ComplementosJanela>(AnfitriaoComplementos&)> criarComplementos;
  // The icon next to the clock (null: none; the window minimises instead of
  // hiding).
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

class JanelaPrincipal : public wxFrame, public AnfitriaoComplementos {
 public:
  JanelaPrincipal(const ConfigFabrica& fabrica, ConfiguracaoLocal& config,
                  DependenciasJanela dependencias);
  ~JanelaPrincipal() override;

  // Started hidden: only the notification-area icon shows. Without one the
  // window never hides: it starts minimised instead.
  void xIniciarNaBandeja();

  // Status line and attendant buttons, recomputed from the state.
  void xAtualizarStatus() override;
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

  // What the parts reach (AnfitriaoComplementos).
  wxFrame& xoJanela() override { return *this; }
  const ConfigFabrica& xoFabrica() const override { return fabrica; }
  ConfiguracaoLocal& xoConfig() override { return config; }
  const std::filesystem::path& xoPastaTemporaria() const override { return pastaTemporaria; }
  AreasJanela xoAreas() override;
  std::int64_t xnAgora() const override { return dependencias.relogio.get().xnAgoraMs(); }
  Relogio& xoRelogio() const override { return dependencias.relogio; }
  contratante::PlataformaContratante* xoPlataforma() const override {
    return dependencias.plataforma;
  }
  EtapasInadiaveis& xoRegistroEtapas() const override {
    return *dependencias.etapasInadiaveis;
  }
  bool xlEnviar(const std::string& texto) override;
  EstadoWs xoEstadoWs() const override { return estadoWs; }
  const MaquinaChamado& xoChamado() const override { return chamado; }
  std::string xaAtendenteChat() const override;
  const std::vector<ServidorIce>& xoServidoresIce() const override { return servidoresIce; }
  void xPostar(std::function<void()> acao) override { postagem.xPostar(std::move(acao)); }
  void xDefinirAvisoStatus(const std::string& aviso) override { avisoStatus = aviso; }
  TarefaJanela& xoTarefa() override { return tarefa; }
  bool xlEncerrando() const override { return encerrando; }
  void xFecharParaReiniciar() override;
  RoteadorMensagens& xoRoteador() override { return roteador; }
  const SistemasCliente& xoSistemasCliente() const override { return sistemasCliente; }
  void xDefinirSistemasCliente(const SistemasCliente& sistemas) override {
    sistemasCliente = sistemas;
  }

  // The state, read by tests.
  const std::string& xaAvisoStatus() const { return avisoStatus; }
  bool xlSairDeVez() const { return sairDeVez; }
  bool xlTransmitindo() const { return transmitindo; }
  wxStaticText* xoTextoTitulo() const { return textoTitulo; }
  wxStaticText* xoTextoDetalhe() const { return textoDetalhe; }
  wxButton* xoBotaoDesconectar() const { return botaoDesconectar; }
  wxButton* xoBotaoReativar() const { return botaoReativar; }
  wxScrolledWindow* xoPainelAtendentes() const { return painelAtendentes; }
  wxMenuItem* xoItemVerificar() const { return itemVerificar; }
  wxTimer& xoTemporizador() { return temporizador; }
  MotorTela* xoMotorTela() { return motorTela.get(); }
  // The main notebook ("Suporte" and the parts' tabs).
  wxNotebook* xoAbas() const { return abas; }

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
  // The parts' message handlers: built before the parts, gone after them.
  RoteadorMensagens roteador;
  std::unique_ptr<ComplementosJanela> complementos;
  std::unique_ptr<ClienteWs> clienteWs;
  // Posts to this window from any thread; ends with the window.
  PostagemUi postagem{this};
  TarefaJanela tarefa;
  std::thread threadDiagnostico;
  std::atomic<bool> verificando{false};
  std::atomic<bool> diagnosticoOcupado{false};
  std::vector<ServidorIce> servidoresIce;
  SistemasCliente sistemasCliente;
  EstadoWs estadoWs = EstadoWs::parado;
  MaquinaChamado chamado;
  std::string nomeAtendenteChamada;
  std::string atendenteTransferida;
  std::string avisoStatus;
  std::vector<AtendenteInfo> atendentes;
  int profundidadeTique = 0;
  bool transmitindo = false;
  bool encerrando = false;
  bool reiniciando = false;  // the end is a restart (self-update): no question
  bool sairDeVez = false;    // "Sair": the close ends instead of hiding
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
  wxPanel* paginaSuporte = nullptr;
  wxWindow* dentroSituacao = nullptr;
  wxSizer* sizerSituacao = nullptr;
  wxSizer* sizerBotoes = nullptr;
  wxScrolledWindow* painelAtendentes = nullptr;
  wxBoxSizer* sizerAtendentes = nullptr;
  wxNotebook* abas = nullptr;
  wxMenuItem* itemVerificar = nullptr;
  wxMenuItem* itemInicioComWindows = nullptr;
  wxTimer temporizador;
};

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
