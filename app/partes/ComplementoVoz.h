#pragma once

// The voice call and the cameras in the main window: the voice engine and
// its callbacks brought to the UI thread, the actions of the voice-call
// machine carried out, what the voice panel of the "Suporte" page shows, the
// voice buttons, the attendant's camera window with its one-frame mailbox,
// the ring tone and the user's attention; and the recording of the call:
// the consent dialog for "pedidoGravacao", the indicator driven by
// "situacaoGravacao" and the "Parar a gravação" button. What it shows goes
// through VistaVoz (the program's is VistaVozJanela, given by the
// composition root): its logic runs with no frame. UI thread only, apart
// from the engine's and the devices' callbacks, which post under the part's
// life (base/Vida.h): once the part is gone they do nothing.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/partes/VistaVoz.h"
#include "app/sessao/ComplementosJanela.h"
#include "base/Vida.h"
#include "voz/DispositivosAudio.h"
#include "voz/MaquinaVoz.h"
#include "voz/MotorVoz.h"
#include "voz/TocadorToque.h"

namespace vantor {

class AnfitriaoComplementos;
class SessaoComplementos;
struct ImagemRgb;

// What the voice part is built with; the program's come from its start-up
// (app/desktop/Programa.cpp), tests give doubles.
struct DependenciasVoz {
  // The engine, built with the window's callbacks (null or returning null:
  // no engine; calls ring and show but carry no audio).
  std::function<std::unique_ptr<MotorVoz>(MotorVoz::Eventos, MotorVoz::Opcoes)> criarMotor;
  // The sound server: whether a microphone and a speaker exist, and device
  // notices (null: never any audio, "Ligar para a atendente" stays hidden).
  std::shared_ptr<DispositivosAudio> dispositivos;
  // The ring tone's player (null: the call rings on screen only).
  std::unique_ptr<TocadorToque> tocador;
};

class ComplementoVoz : public ComplementosJanela {
 public:
  // `vista`: the voice panel, the attention and the call's windows.
  ComplementoVoz(SessaoComplementos& sessao, AnfitriaoComplementos& anfitriao,
                 DependenciasVoz dependencias, std::unique_ptr<VistaVoz> vista);
  ~ComplementoVoz() override;

  // Ends any call without a signal to the attendant.
  void xAoEncerrarSessao(const std::string& motivo, std::int64_t agora) override;
  // The voice machine's tick.
  void xTique(std::int64_t agora, bool) override;
  // A change of the call or the shut-down's start ends what it takes along.
  void xAoMudarSessao(const TextosStatus&) override { xConciliar(); }
  // The voice panel shows the state.
  void xAtualizar(const TextosStatus&) override { vista->xMostrarPainel(xoMontarVista()); }
  // A call was accepted: the audio devices are looked at again.
  void xAoAceitarChamado(std::int64_t, const std::string&, bool) override { xConferirAudio(); }
  // The part's state brought in line with the session's, then shown.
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
  VistaPainelVoz xoVistaPainel() const { return xoMontarVista(); }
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
  // Ends what the end of a voice call, of the call in service or the
  // shut-down takes along: the status line, the cameras, the recording and
  // its question.
  void xConciliar();
  // What the panel shows now; changes nothing.
  VistaPainelVoz xoMontarVista() const;
  void xCriarMotor();
  void xEnviarSinal(std::int64_t chamadoId, const DadosVoz& dados);
  void xAoCameraAtendente(std::int64_t chamadoId, bool ligada);
  // The engine's thread: the newest frame into the mailbox, and one display
  // call posted unless one is queued already.
  void xGuardarQuadroCamera(std::shared_ptr<const ImagemRgb> quadro);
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
  std::unique_ptr<VistaVoz> vista;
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
  // Last, so that it ends first: every engine and device callback and every
  // call they post hold a token of it.
  Vida vida;
};

}  // namespace vantor
