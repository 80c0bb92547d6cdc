#pragma once

// The remote-screen engine over WebRTC data channels. One session per
// support call in service; within it at most one connection at a time: a
// peer connection made after the attendant's "pronto" (we offer, channels
// "entrada" then "video") or a relay over the program's WebSocket after
// "retransmitir". Each connection has one transmitter thread that captures,
// encodes (VP8) and sends the screen at a fixed pace, only as fast as the
// link drains; the attendant's input comes back on "entrada" (or relayed)
// and is injected here, or handed to the host (drawing).
//
// Every change of the engine's state runs on its task queue. Connections
// carry the generation they were made in; a library callback or a task whose
// generation is no longer current does nothing, so late callbacks of a
// replaced or closed connection are harmless.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/FilaTarefas.h"
#include "base/Relogio.h"
#include "base/Vida.h"
#include "midia/ConexaoRtc.h"
#include "midia/PrioridadeThreads.h"
#include "tela/InibidorOcio.h"
#include "tela/MotorTela.h"
#include "tela/TelaAcordada.h"
#include "tela/TelaLocal.h"

namespace vantor {

// What the engine works with besides its host's callbacks.
struct AmbienteMotorTela {
  std::shared_ptr<FabricaRtc> fabrica;
  std::shared_ptr<TelaLocal> tela;
  // Local addresses for ICE (empty: every interface); tests keep to loopback.
  std::vector<std::string> enderecosLocais;
  // Keeps the screen from locking or blanking while a share runs (none:
  // the desktop is not asked).
  std::shared_ptr<InibidorOcio> inibidor;
  // How long xFinalizar waits for the WebRTC connections' teardown.
  int esperaEncerramentoMs = 5000;
  // Raises the transmitter and the connections' streaming threads (never to
  // real time) so that a busy machine does not starve the screen; null:
  // they run at the process's priority.
  std::shared_ptr<SistemaPrioridade> prioridade;
  // The clock of the whole comparisons of the attendant's picture with the
  // screen (MotorWebrtc::kIntervaloConferenciaMs).
  std::reference_wrapper<Relogio> relogio = xoRelogioSistema();
};

class MotorWebrtc final : public MotorTela {
 public:
  // Frame rate clamped to 1..60, bitrate to 100..20000 kbps. Both parts of
  // the environment are required.
  MotorWebrtc(Eventos eventos, int quadrosPorSegundo, int kbps, AmbienteMotorTela ambiente);
  ~MotorWebrtc() override;
  MotorWebrtc(const MotorWebrtc&) = delete;
  MotorWebrtc& operator=(const MotorWebrtc&) = delete;

  void xIniciarSessao(std::int64_t chamadoId, const std::vector<ServidorIce>& servidores) override;
  void xAoSinal(std::int64_t chamadoId, const DadosSinal& dados) override;
  void xAoEntradaRetransmitida(std::int64_t chamadoId, const std::string& json) override;
  void xEnviarAoPainel(const std::string& json) override;
  void xEncerrarSessao() override;
  void xFinalizar() override;
  bool xlTransmitindo() const override { return transmitindo.load(); }
  std::string xaDescricao() const override;
  bool xlConferirMidia(std::string& texto) override;
  bool xlTestarCaptura(std::string& texto) override;

  // Returns once every task queued before the call has run (at once when
  // the engine is finalised).
  void xSincronizar();

  int xnQuadrosPorSegundo() const { return quadrosPorSegundo; }
  int xnKbps() const { return kbps; }

  // Relay limits and the link's back-pressure threshold.
  static constexpr int kQuadrosRetransmissao = 12;
  static constexpr int kKbpsRetransmissao = 1200;
  static constexpr std::uint64_t kLimitePendentes = 2097151;
  static constexpr std::uint64_t kLimiteRetransmissao = 4194304;
  // However a capture tells what changed (a compositor's or the X server's
  // damage may leave a change out), the attendant's picture is compared
  // with the whole screen at least this often, macroblock by macroblock: a
  // change the damage missed reaches the attendant within this time and
  // one frame. Where nothing differs nothing is sent.
  static constexpr std::int64_t kIntervaloConferenciaMs = 500;

 private:
  struct Conexao;
  class Transmissao;  // one run of the transmitter thread

  // Queues `tarefa` under the engine's life: once the engine is gone it
  // never runs, whenever the queue gets to it.
  void xEnfileirar(std::function<void()> tarefa);

  // Task-queue side (sessions, signals, connections).
  void xTratarSinal(std::int64_t chamadoId, const DadosSinal& dados);
  void xCriarConexao();
  void xEnviarSinal(std::int64_t chamadoId, const DadosSinal& dados);
  void xFecharConexao(const std::string& motivo);
  void xIniciarRetransmissao();
  void xIniciarTransmissao(unsigned g);
  void xPararTransmissao(unsigned g);
  bool xlAtual(unsigned g) const { return g == geracao.load() && !finalizando.load(); }

  // Transmitter thread and input (MotorWebrtcTransmissor.cpp).
  void xTransmitir(std::shared_ptr<Conexao> conexao);
  void xAvisarTransmissao(std::int64_t chamadoId, bool ligada);
  void xEnviarTextosTela(Conexao& conexao, int largura, int altura,
                         const std::vector<MonitorTela>& monitores, int atual);
  void xExecutarEntrada(const std::shared_ptr<Conexao>& conexao, const std::string& json);
  void xEnviarTextoPainel(const std::string& json);
  void xAoCompartilhamentoEncerrado(const std::shared_ptr<Conexao>& conexao,
                                    const std::string& motivo);

  Eventos eventos;
  int quadrosPorSegundo;
  int kbps;
  AmbienteMotorTela ambiente;
  TelaAcordada telaAcordada;
  std::unique_ptr<FilaTarefas> fila;
  // Queue tasks only.
  std::int64_t chamadoAberto = 0;
  std::vector<ServidorIce> servidoresIce;
  std::shared_ptr<Conexao> conexao;

  std::atomic<std::int64_t> chamadoAtual{0};
  std::atomic<unsigned> geracao{0};
  std::atomic<bool> transmitindo{false};
  std::atomic<bool> finalizando{false};
  std::mutex mutexFinal;
  bool finalizado = false;
  // Last, so ended first: what the engine queued holds its address.
  Vida vida;
};

}  // namespace vantor
