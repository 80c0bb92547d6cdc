#pragma once

// The voice call and the cameras in the main window: the voice engine and
// its callbacks brought to the UI thread, the actions of the voice-call
// machine carried out, the voice panel of the "Suporte" page, the voice
// buttons, the attendant's camera window with its one-frame mailbox, the
// ring tone and the user's attention; and the recording of the call: the
// consent dialog for "pedidoGravacao", the indicator driven by
// "situacaoGravacao" and the "Parar a gravação" button. UI thread only,
// apart from the engine callbacks' first steps.

#include <type_traits>  // before wx/weakref.h, which uses it without including it

#include <wx/colour.h>
#include <wx/weakref.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/ComplementosJanela.h"
#include "voz/DispositivosAudio.h"
#include "voz/JanelasVoz.h"
#include "voz/MaquinaVoz.h"
#include "voz/MotorVoz.h"
#include "voz/TocadorToque.h"

class wxButton;
class wxStaticText;
class wxWindow;

namespace vantor {

class AnfitriaoComplementos;
class SessaoComplementos;
class JanelaCamera;
class JanelaPedidoGravacao;
struct ImagemRgb;

// What the voice part is built with; the program's come from its start-up
// (app/Programa.cpp), tests give doubles.
struct DependenciasVoz {
  // The engine, built with the window's callbacks (null or returning null:
  // no engine; calls ring and show but carry no audio).
  std::function<std::unique_ptr<MotorVoz>(MotorVoz::Eventos, MotorVoz::Opcoes)> criarMotor;
  // The sound server: whether a microphone and a speaker exist, and device
  // notices (null: never any audio, "Ligar para a atendente" stays hidden).
  std::shared_ptr<DispositivosAudio> dispositivos;
  // The ring tone's player (null: the call rings on screen only).
  std::unique_ptr<TocadorToque> tocador;
  // The camera window and the consent dialog (null: the toolkit's,
  // JanelasVozWx).
  std::unique_ptr<JanelasVoz> janelas;
};

// The voice panel's controls, which the part adds to the "Situação" box.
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

// What the voice panel shows, worked out at each refresh.
struct VistaPainelVoz {
  std::string titulo;           // empty: hidden
  bool tituloChamando = false;  // the attendant's ring: the title in the maker's colour
  std::string texto;            // lines split by "\n"; empty: hidden
  // The buttons shown.
  bool ligar = false;
  bool atender = false;
  bool recusar = false;
  bool minhaCamera = false;
  bool verCamera = false;
  bool mudo = false;
  bool desligar = false;
  // The recording indicator with "Parar a gravação".
  bool gravando = false;
  // Labels and whether enabled, shown or not.
  std::string rotuloDesligar;
  std::string rotuloMudo;
  bool mudoAtivo = false;
  std::string rotuloMinhaCamera;  // empty: unchanged (outside a call)
  bool minhaCameraAtiva = false;
  std::string rotuloPararGravacao;
  bool pararGravacaoAtivo = false;
};

// The panel's buttons, in their row's order.
enum class BotaoVoz { pararGravacao, ligar, atender, recusar, minhaCamera, verCamera, mudo, desligar };

class ComplementoVoz : public ComplementosJanela {
 public:
  // Adds the voice panel to the window's "Situação" box.
  ComplementoVoz(SessaoComplementos& sessao, AnfitriaoComplementos& anfitriao,
                 DependenciasVoz dependencias);
  ~ComplementoVoz() override;

  // Ends any call without a signal to the attendant.
  void xAoEncerrarSessao(const std::string& motivo, std::int64_t agora) override;
  // The voice machine's tick.
  void xTique(std::int64_t agora, bool) override;
  // The voice panel follows the state.
  void xAtualizar(const TextosStatus&) override { xAtualizarVoz(); }
  // A call was accepted: the audio devices are looked at again.
  void xAoAceitarChamado(std::int64_t, const std::string&, bool) override { xConferirAudio(); }
  void xAtualizarVoz();
  void xConferirAudio();
  // Shut-down: the ring and the recording question stop when it begins; the
  // device notices and the engine end in their final steps.
  void xAoIniciarEncerramento(std::int64_t agora) override;
  void xFinalizar(EtapaFinal etapa) override;

  // Carries out what the voice-call machine returned.
  void xAplicarVoz(const AcaoVoz& acao);
  // A click on one of the panel's buttons (none while shutting down).
  void xAoBotao(BotaoVoz botao);

  // Read by tests.
  const MaquinaVoz& xoMaquina() const { return maquina; }
  const PainelVoz& xoPainel() const { return painel; }
  const VistaPainelVoz& xoVistaPainel() const { return vista; }
  // The toolkit's windows open now (null: none, or not the toolkit's).
  JanelaPedidoGravacao* xoJanelaGravacao() const;
  JanelaCamera* xoJanelaCamera() const;
  // Display calls of the camera mailbox run so far.
  int xnExibicoesQuadro() const { return exibicoesQuadro; }
  bool xlTocando() const { return tocando; }
  std::int64_t xnChamadoGravando() const { return chamadoGravando; }

 private:
  // "sinalVoz" (of the call in service while authenticated), "erro"
  // "sinalVozInvalido", "pedidoGravacao" and "situacaoGravacao".
  void xRegistrarMensagens();
  void xAoSinalVoz(const MensagemServidor& msg);
  void xAoPedidoGravacao(const MensagemServidor& msg);
  void xAoSituacaoGravacao(const MensagemServidor& msg);
  void xMontarPainel();
  // What the panel shows now; ends what a call's end takes along (the
  // cameras, the recording and its question).
  VistaPainelVoz xoMontarVista();
  void xMostrarPainel(const VistaPainelVoz& v);
  void xCriarMotor();
  void xEnviarSinal(std::int64_t chamadoId, const DadosVoz& dados);
  void xAoCameraAtendente(std::int64_t chamadoId, bool ligada);
  void xMostrarQuadroCamera();
  void xFecharCamera();
  void xTocarToque();
  void xPararToque();
  void xChamarAtencaoVoz();
  bool xlResponderGravacao(std::int64_t chamadoId, bool autorizado);
  void xAoPararGravacao();
  void xAoMinhaCamera();
  bool xlAtual(std::int64_t chamadoId) const;

  SessaoComplementos& sessao;
  AnfitriaoComplementos& janela;
  DependenciasVoz dependencias;
  std::unique_ptr<JanelasVoz> janelas;
  PainelVoz painel;
  VistaPainelVoz vista;
  wxColour corTitulo;  // the panel title's own colour
  MaquinaVoz maquina;
  std::unique_ptr<MotorVoz> motor;
  std::unique_ptr<AvisoDispositivosAudio> avisoAudio;

  std::string textoStatusVoz;
  bool tocando = false;
  std::vector<std::uint8_t> toqueWav;
  bool temAudio = false;
  bool cameraPropriaLigada = false;
  bool cameraPropriaPendente = false;
  std::string erroCameraPropria;
  bool cameraAtendenteLigada = false;
  // The one-slot mailbox of the attendant's newest frame (filled on the
  // engine's threads) and whether a display call is already queued.
  std::mutex travaQuadroCamera;
  std::shared_ptr<const ImagemRgb> quadroCamera;
  std::atomic<bool> quadroCameraPostado{false};
  int exibicoesQuadro = 0;

  std::int64_t chamadoGravando = 0;
  bool pararGravacaoPedido = false;
};

}  // namespace vantor
