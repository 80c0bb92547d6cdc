#pragma once

// The support session, with no window: the link with the support server (the
// WebSocket client and the router its messages go through), the support call
// (MaquinaChamado), the connection state, the attendant list, the status
// notice, the ICE servers of the call in service, the customer's systems, the
// remote-screen engine, the task worker, the diagnostic's worker and the
// parts plugged in. Its own server messages (the call flow, the attendants,
// the remote screen's signals, the "erro" messages no part takes) are
// registered on the router like a part's. It tells the window of every
// change through one callback (Eventos::aoMudar) on the UI thread: the
// connection's and the engine's events are posted there first.
//
// UI thread only, except what SessaoComplementos allows; the window that
// shows it owns it and ends its PostagemUi before destroying it.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/ComplementosJanela.h"
#include "app/MaquinaChamado.h"
#include "app/RoteadorMensagens.h"
#include "app/SessaoComplementos.h"
#include "app/TarefaJanela.h"
#include "app/TextosStatus.h"
#include "base/Agenda.h"
#include "base/EtapasInadiaveis.h"
#include "base/Fabrica.h"
#include "base/Relogio.h"
#include "dialogos/ThreadUi.h"
#include "servidor/ClienteWs.h"
#include "servidor/RegistrosServidor.h"
#include "tela/MotorTela.h"

namespace vantor {

namespace contratante {
class PlataformaContratante;
}

// What the session is built with (the main window's dependencies carry
// these; the program's come from its start-up, tests give doubles).
struct DependenciasSessao {
  // The monotonic clock of the call flow, the parts and their dialogs; it
  // must outlive the window.
  std::reference_wrapper<Relogio> relogio = xoRelogioSistema();
  // The callbacks later on the UI thread, on `relogio`: the program's is the
  // toolkit's (dialogos/AgendaWx.h); null: the window makes one of those.
  std::shared_ptr<Agenda> agenda;
  // The machine under the services of the maker's systems (null: they fail,
  // saying so); it must outlive the window.
  contratante::PlataformaContratante* plataforma = nullptr;
  // The remote-screen engine, given the session's callbacks (null: absent;
  // calls cannot start).
  std::function<std::unique_ptr<MotorTela>(MotorTela::Eventos)> criarMotorTela;
  // The WebSocket client's times (the production ones by default).
  TemposWs temposWs;
  // Shut-down: how long the workers may take and how long the final steps
  // may take (each 20 s), and how the process ends at once on the forced
  // paths (null: _exit(0)).
  int limiteEncerramentoMs = 20000;
  std::function<void()> sairAgora;
  // Stages that must not be cut short (the file swap of a component update
  // or roll-back, and its undo): past `limiteEncerramentoMs` the shut-down
  // waits for them instead of forcing the end, at most
  // `limiteEtapasInadiaveisMs` from its start; once they are over, what still
  // runs gets `limiteEncerramentoMs` again. Null: the process's registry.
  std::shared_ptr<EtapasInadiaveis> etapasInadiaveis;
  int limiteEtapasInadiaveisMs = 300000;
};

// What changed, as the window shows it: the status line always.
struct MudancaSessao {
  bool atendentes = false;     // the attendant list (or whether a call may start)
  bool atencao = false;        // the user's attention is asked for
  bool limparDesenho = false;  // the attendant's drawing goes (not told to the attendant)
};

class SessaoSuporte final : public SessaoComplementos {
 public:
  struct Eventos {
    std::function<void(const MudancaSessao&)> aoMudar;
    // One drawing command of the attendant while the screen is shared.
    std::function<void(const ComandoEntrada&, const RegiaoCaptura&)> aoDesenho;
  };

  // The null choices of `dependencias` get their defaults here.
  SessaoSuporte(const ConfigFabrica& fabrica, ConfiguracaoLocal& config,
                DependenciasSessao dependencias, PostagemUi postagem, Eventos eventos);
  ~SessaoSuporte() override;

  // The parts, built once the window's controls exist (before xIniciar).
  void xDefinirComplementos(std::unique_ptr<ComplementosJanela> partes);
  ComplementosJanela& xoComplementos() { return *complementos; }
  // Connects to the server and makes the remote-screen engine.
  void xIniciar();

  // The connection (posted from its thread) and the server's messages.
  void xAoEstadoWs(EstadoWs estado, const std::string& texto);
  void xAoMensagem(const MensagemServidor& msg);

  // The call flow: the customer clicked an attendant or "Desconectar"; one
  // tick of the window's timer (`aninhado`: inside a question a tick
  // opened); the engine reported the transmission on or off.
  void xAoClicarAtendente(std::int64_t atendenteId, const std::string& nome);
  void xAoDesconectar();
  void xTique(bool aninhado);
  void xAoTransmissao(std::int64_t chamadoId, bool ligada);
  // A new enrolment was saved: connect with its token.
  void xReconectar();

  // What the window shows: the status texts (computing them forgets the
  // transferred attendant's name once it is shown), the attendants, whether
  // a call may start.
  TextosStatus xoTextosStatus();
  const std::vector<AtendenteInfo>& xoAtendentes() const { return atendentes; }
  bool xlPodeChamar() const;
  bool xlTransmitindo() const { return transmitindo; }
  const std::string& xaAvisoStatus() const { return avisoStatus; }
  void xDefinirAvisoStatus(const std::string& aviso) { avisoStatus = aviso; }
  MotorTela* xoMotorTela() { return motorTela.get(); }

  // "Verificar": runs the diagnostic on its own worker and posts its text
  // to `mostrar`; false (nothing started) while one runs or at the end.
  bool xlVerificar(std::function<void(const std::string&)> mostrar);

  // Shut-down, driven by the window. Begin: stop what runs and end the
  // session (the call is cancelled on the server). Check (each tick): true
  // once the workers are done; past the limits it ends the process. Final
  // steps: the parts', the engine, the connection, the workers, the
  // temporary folder, in that order under a watchdog (a begin without the
  // orderly one first stops what runs at once); a second call does nothing.
  void xIniciarEncerramento();
  bool xlConferirEncerramento();
  void xFinalizar();
  bool xlFinalizada() const { return finalizada; }

  // SessaoComplementos.
  const ConfigFabrica& xoFabrica() const override { return fabrica; }
  ConfiguracaoLocal& xoConfig() override {
    xExigirThreadUi("SessaoSuporte::xoConfig");
    return config;
  }
  const std::filesystem::path& xoPastaTemporaria() const override { return pastaTemporaria; }
  Relogio& xoRelogio() const override { return dependencias.relogio; }
  Agenda& xoAgenda() const override { return *dependencias.agenda; }
  std::int64_t xnAgora() const override { return dependencias.relogio.get().xnAgoraMs(); }
  EtapasInadiaveis& xoRegistroEtapas() const override { return *dependencias.etapasInadiaveis; }
  contratante::PlataformaContratante* xoPlataforma() const override {
    return dependencias.plataforma;
  }
  RoteadorMensagens& xoRoteador() override { return roteador; }
  bool xlEnviar(const std::string& texto) override;
  EstadoWs xoEstadoWs() const override { return estadoWs; }
  const MaquinaChamado& xoChamado() const override { return chamado; }
  const std::vector<ServidorIce>& xoServidoresIce() const override { return servidoresIce; }
  const SistemasCliente& xoSistemasCliente() const override { return sistemasCliente; }
  void xDefinirSistemasCliente(const SistemasCliente& sistemas) override {
    sistemasCliente = sistemas;
  }
  void xPostar(std::function<void()> acao) override { postagem.xPostar(std::move(acao)); }
  TarefaJanela& xoTarefa() override { return tarefa; }
  bool xlEncerrando() const override { return encerrando; }

 private:
  void xRegistrarMensagens();
  void xIniciarWs();
  void xCriarMotor();
  void xAplicar(const AcaoChamado& acao, const std::string& motivo);
  void xMudou(MudancaSessao mudanca);
  void xAoChamadoAceito(const MensagemServidor& msg);
  void xAoChamadoEmFila(const MensagemServidor& msg);
  void xAoSessaoEncerrada(const MensagemServidor& msg);
  void xAoErro(const MensagemServidor& msg);
  bool xlDoChamadoEmAtendimento(const MensagemServidor& msg) const;
  bool xlTrabalhadoresOcupados() const;

  // Shared with the watchdog of the final steps, which may outlive the session.
  struct EstadoFinal {
    std::atomic<const char*> etapa{"início"};
    std::atomic<bool> terminou{false};
  };

  ConfigFabrica fabrica;
  ConfiguracaoLocal& config;
  DependenciasSessao dependencias;
  PostagemUi postagem;
  Eventos eventos;
  std::filesystem::path pastaTemporaria;
  // Finished by xFinalizar before the connection it keeps the address of.
  std::unique_ptr<MotorTela> motorTela;
  // The message handlers: built before the parts, gone after them.
  RoteadorMensagens roteador;
  std::unique_ptr<ComplementosJanela> complementos;
  std::unique_ptr<ClienteWs> clienteWs;
  TarefaJanela tarefa;
  // Its own thread, not the task worker: "Verificar" runs beside a task.
  std::thread threadDiagnostico;
  std::atomic<bool> diagnosticoOcupado{false};
  std::vector<ServidorIce> servidoresIce;
  SistemasCliente sistemasCliente;
  EstadoWs estadoWs = EstadoWs::parado;
  MaquinaChamado chamado;
  std::string nomeAtendenteChamada;
  std::string atendenteTransferida;
  std::string avisoStatus;
  std::vector<AtendenteInfo> atendentes;
  bool transmitindo = false;
  bool atencaoPendente = false;
  bool encerrando = false;
  bool finalizada = false;
  std::int64_t inicioEncerramento = 0;
  // The shut-down's limit counts from here (moved when the stages it waited
  // for are over), and the stages it waits for, as logged.
  std::int64_t inicioPrazoEncerramento = 0;
  std::string etapasAguardadas;
  std::shared_ptr<EstadoFinal> estadoFinal;
};

}  // namespace vantor
