#pragma once

// The support session, with no window: the link with the support server (the
// WebSocket client and the router its messages go through), the support call
// (MaquinaChamado), the connection state, the attendant list, the status
// notice, the ICE servers of the call in service, the customer's systems, the
// remote-screen engine, the task worker, the diagnostic's worker and the
// parts plugged in. Its own server messages (the call flow, the attendants,
// the remote screen's signals, the "erro" messages no part takes) are
// registered on the router like a part's. It tells its view (the main
// window) of every change through one interface (VistaSessao) on the UI
// thread: the connection's and the engine's events are posted there first.
// Its one-second tick runs on the one Agenda it is given, whose clock is its
// one clock. It has no window code: the composition root
// (app/desktop/MontagemPrincipal.cpp) builds it with its agenda, posting,
// connection and engine, and then its view and parts.
//
// UI thread only, except what SessaoComplementos allows. Its final steps
// (xFinalizar) end its posting and let its parts go.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/sessao/ComplementosJanela.h"
#include "app/sessao/MaquinaChamado.h"
#include "app/sessao/RoteadorMensagens.h"
#include "app/sessao/SessaoComplementos.h"
#include "app/sessao/TarefaJanela.h"
#include "app/sessao/TextosStatus.h"
#include "app/sessao/VistaSessao.h"
#include "base/Agenda.h"
#include "base/EtapasInadiaveis.h"
#include "base/Fabrica.h"
#include "base/Postagem.h"
#include "base/Relogio.h"
#include "base/Vida.h"
#include "base/ThreadUi.h"
#include "servidor/ClienteWs.h"
#include "servidor/RegistrosServidor.h"
#include "servidor/TransporteWs.h"
#include "tela/MotorTela.h"

namespace vantor {

namespace contratante {
class PlataformaContratante;
}

// What the session is built with (the main window's dependencies carry
// these; the program's come from its start-up, tests give doubles).
struct DependenciasSessao {
  // Where the work off the UI thread runs (null: the session makes its own).
  std::shared_ptr<Sequencias> sequencias;
  // The machine under the services of the maker's systems (null: they fail,
  // saying so); it must outlive the window.
  contratante::PlataformaContratante* plataforma = nullptr;
  // The remote-screen engine, given the session's callbacks (null: absent;
  // calls cannot start).
  std::function<std::unique_ptr<MotorTela>(MotorTela::Eventos)> criarMotorTela;
  // The WebSocket client's times (the production ones by default), its
  // transport (null: libcurl's) and the clock its limits and waits run on
  // (null: the session's, as in the program; a test whose connection talks
  // to a real server while its own clock stands still gives the system's,
  // one whose transport is a double gives that double's).
  TemposWs temposWs;
  std::function<std::unique_ptr<TransporteWs>()> criarTransporteWs;
  Relogio* relogioWs = nullptr;
  // The tick's period, and its period once the shut-down began.
  int periodoTiqueMs = 1000;
  int periodoTiqueEncerramentoMs = 200;
  // Shut-down: how long the workers may take and how long the final steps
  // may take (each 20 s), and how the process ends at once on the forced
  // paths (null: _exit(0)).
  int limiteEncerramentoMs = 20000;
  std::function<void()> sairAgora;
  // Stages that must not be cut short (the file swap of a component update
  // or roll-back, and its undo): past `limiteEncerramentoMs` the shut-down
  // waits for them instead of forcing the end, at most
  // `limiteEtapasInadiaveisMs` from its start; once they are over, what still
  // runs gets `limiteEncerramentoMs` again. The composition root gives the
  // platform's registry (the one the update code registers in); null: one of
  // the session's own. It must last until the final steps end (xFinalizar
  // returns): the watchdog, which may outlive them, never reads it after.
  std::shared_ptr<EtapasInadiaveis> etapasInadiaveis;
  int limiteEtapasInadiaveisMs = 300000;
};

class SessaoSuporte final : public SessaoComplementos {
 public:
  // The null choices of `dependencias` get their defaults here. `agenda` is
  // the session's one agenda, for its tick and its parts, and its clock the
  // session's one clock (the call flow's deadlines, the parts' and their
  // dialogs'); it must outlive the session.
  SessaoSuporte(const ConfigFabrica& fabrica, ConfiguracaoLocal& config,
                DependenciasSessao dependencias, std::unique_ptr<Postagem> postagem,
                Agenda& agenda);
  ~SessaoSuporte() override;

  // What shows the session (null: nothing). Set before xIniciar; the view
  // sets null before it goes.
  void xDefinirVista(VistaSessao* vista) { this->vista = vista; }
  // The parts, built once the window's controls exist (before xIniciar).
  void xDefinirComplementos(std::unique_ptr<ComplementosJanela> partes);
  ComplementosJanela& xoComplementos() { return *complementos; }
  // Connects to the server, makes the remote-screen engine and starts the
  // tick on the agenda.
  void xIniciar();

  // The connection (posted from its thread) and the server's messages.
  void xAoEstadoWs(EstadoWs estado, const std::string& texto);
  void xAoMensagem(const MensagemServidor& msg);

  // The call flow: the customer clicked an attendant or "Desconectar"; one
  // tick (`aninhado`: inside a question a tick opened); the engine reported
  // the transmission on or off.
  void xAoClicarAtendente(std::int64_t atendenteId, const std::string& nome);
  void xAoDesconectar();
  void xTique(bool aninhado);
  // The agenda's tick: during the shut-down only the view's check of the
  // end (VistaSessao::xAoTiqueEncerramento), else xTique. A modal question
  // opened inside a tick runs a nested event loop in which the tick comes
  // again: such an inner tick keeps the clocks of the call going but never
  // opens a question of its own.
  void xAoTique();
  void xAoTransmissao(std::int64_t chamadoId, bool ligada);
  // The share the customer granted failed: the reason shows in the status
  // until a transmission runs or the session ends.
  void xAoFalhaTela(std::int64_t chamadoId, const std::string& motivo);
  // A new enrolment was saved: connect with its token.
  void xReconectar();

  // What the window shows: the status texts, the attendants, whether a call
  // may start. Queries: showing them changes nothing.
  TextosStatus xoTextosStatus() const;
  const std::vector<AtendenteInfo>& xoAtendentes() const { return atendentes; }
  bool xlPodeChamar() const;
  bool xlTransmitindo() const { return transmitindo; }
  const std::string& xaAvisoStatus() const { return avisoStatus; }
  void xDefinirAvisoStatus(const std::string& aviso) { avisoStatus = aviso; }
  MotorTela* xoMotorTela() { return motorTela.get(); }

  // "Verificar": runs `diagnostico` (the report's text, built by its caller
  // over what the session shows now) on the session's own worker, which the
  // shut-down waits for, and posts its text to `mostrar`; false (nothing
  // started) while one runs or at the end.
  bool xlVerificar(std::function<std::string()> diagnostico,
                   std::function<void(const std::string&)> mostrar);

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
  // The parts' end, once no call of theirs can be on the stack (the view's
  // own end, run from the main loop; the session's destruction otherwise).
  // The final steps leave them aside, reached by no hook any more: a part's
  // modal dialog the end closed returns into a part still alive.
  void xSoltarComplementos() { complementosFinalizados.reset(); }

  // SessaoComplementos.
  const ConfigFabrica& xoFabrica() const override { return fabrica; }
  ConfiguracaoLocal& xoConfig() override {
    xExigirThreadUi("SessaoSuporte::xoConfig");
    return config;
  }
  const std::filesystem::path& xoPastaTemporaria() const override { return pastaTemporaria; }
  Relogio& xoRelogio() const override { return agenda.xoRelogio(); }
  Agenda& xoAgenda() const override { return agenda; }
  std::int64_t xnAgora() const override { return agenda.xoRelogio().xnAgoraMs(); }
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
  void xPostar(std::function<void()> acao) override { postagem->xPostar(std::move(acao)); }
  TarefaJanela& xoTarefa() override { return tarefa; }
  Sequencias& xoSequencias() override { return *sequencias; }
  bool xlEncerrando() const override { return encerrando; }

 private:
  void xRegistrarMensagens();
  void xIniciarWs();
  void xCriarMotor();
  void xAplicar(const AcaoChamado& acao, const std::string& motivo);
  void xMudou(MudancaSessao mudanca);
  EntradaStatus xoEntradaStatus() const;
  void xAoChamadoAceito(const MensagemServidor& msg);
  void xAoChamadoEmFila(const MensagemServidor& msg);
  void xAoSessaoEncerrada(const MensagemServidor& msg);
  void xAoErro(const MensagemServidor& msg);
  bool xlDoChamadoEmAtendimento(const MensagemServidor& msg) const;
  bool xlTrabalhadoresOcupados() const;

  // Shared with the watchdog of the final steps, which may outlive the
  // session. `terminou` is set, and the watchdog reads the stages' registry,
  // under `trava`: once it is set the registry is never read again.
  struct EstadoFinal {
    std::atomic<const char*> etapa{"início"};
    std::mutex trava;
    std::condition_variable mudou;
    bool terminou = false;
  };

  ConfigFabrica fabrica;
  ConfiguracaoLocal& config;
  DependenciasSessao dependencias;
  std::unique_ptr<Postagem> postagem;
  Agenda& agenda;
  // Before the parts: it goes after every owner that adds to it.
  std::shared_ptr<Sequencias> sequencias;
  VistaSessao* vista = nullptr;
  Agenda::Id tique = 0;
  int profundidadeTique = 0;
  std::filesystem::path pastaTemporaria;
  // Finished by xFinalizar before the connection it keeps the address of.
  std::unique_ptr<MotorTela> motorTela;
  // The message handlers: built before the parts, gone after them.
  RoteadorMensagens roteador;
  std::unique_ptr<ComplementosJanela> complementos;
  // The parts after the final steps, until xSoltarComplementos.
  std::unique_ptr<ComplementosJanela> complementosFinalizados;
  std::unique_ptr<ClienteWs> clienteWs;
  TarefaJanela tarefa;
  // "Verificar" on the `diagnostico` sequence, beside a task.
  Vida vidaDiagnostico;
  std::vector<ServidorIce> servidoresIce;
  SistemasCliente sistemasCliente;
  EstadoWs estadoWs = EstadoWs::parado;
  MaquinaChamado chamado;
  std::string nomeAtendenteChamada;
  std::string atendenteTransferida;
  std::string avisoStatus;
  std::vector<AtendenteInfo> atendentes;
  bool transmitindo = false;
  std::string falhaTela;  // why the call's last share failed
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
