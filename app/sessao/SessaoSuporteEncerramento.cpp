// The support session's shut-down: begin (stop what runs, end the session),
// check (wait for the workers, at most a limit), and the final steps in a
// fixed order under a watchdog.

#include <chrono>
#include <mutex>
#include <thread>

#include "app/sessao/SessaoSuporte.h"
#include "base/Arquivos.h"
#include "base/Log.h"
#include "servidor/Mensagens.h"

namespace vantor {

void SessaoSuporte::xIniciarEncerramento() {
  xExigirThreadUi("SessaoSuporte::xIniciarEncerramento");
  if (encerrando) return;
  encerrando = true;
  inicioEncerramento = xnAgora();
  inicioPrazoEncerramento = inicioEncerramento;
  complementos->xAoIniciarEncerramento(xnAgora());
  xLogInfo("encerrando: aguardando backup, diagnóstico e motor de tela terminarem");
  tarefa.xCancelar();
  complementos->xAoEncerrarSessao("app fechando", xnAgora());
  if (motorTela) motorTela->xEncerrarSessao();
  transmitindo = false;
  falhaTela.clear();
  if (chamado.chamadoId > 0 && clienteWs) {
    clienteWs->xlEnviar(xaMsgCancelarChamado(chamado.chamadoId));
  }
  // From now on the tick only checks the end, and comes more often.
  if (tique != 0) {
    agenda.xCancelar(tique);
    tique = agenda.xnACada(dependencias.periodoTiqueEncerramentoMs, [this] { xAoTique(); });
  }
  complementos->xAoMudarSessao(xoTextosStatus());
}

bool SessaoSuporte::xlTrabalhadoresOcupados() const {
  return tarefa.xlOcupada() || vidaDiagnostico.xlOcupada() || complementos->xlOcupado();
}

bool SessaoSuporte::xlConferirEncerramento() {
  if (!xlTrabalhadoresOcupados()) return true;
  const std::int64_t agora = xnAgora();
  if (agora - inicioPrazoEncerramento <= dependencias.limiteEncerramentoMs) return false;
  // Past the limit, a stage that must not be cut short still holds the end
  // (up to its own limit); once it is over, the rest get the normal limit.
  const std::string etapas = dependencias.etapasInadiaveis->xaAtivas();
  const bool dentroLimite = agora - inicioEncerramento <= dependencias.limiteEtapasInadiaveisMs;
  if (!etapas.empty() && dentroLimite) {
    if (etapas != etapasAguardadas) {
      xLogAviso("encerramento aguardando: " + etapas + " (não pode ser interrompida; no máximo " +
                std::to_string(dependencias.limiteEtapasInadiaveisMs / 1000) + " s)");
      etapasAguardadas = etapas;
    }
    return false;
  }
  if (etapas.empty() && !etapasAguardadas.empty()) {
    xLogInfo("encerramento: terminou " + etapasAguardadas);
    etapasAguardadas.clear();
    inicioPrazoEncerramento = agora;
    return false;
  }
  if (!etapas.empty()) {
    xLogErro("encerramento forçado: " + etapas + " não terminou em " +
             std::to_string(dependencias.limiteEtapasInadiaveisMs / 1000) + " s");
  } else {
    xLogErro("encerramento forçado: tarefas não terminaram em " +
             std::to_string(dependencias.limiteEncerramentoMs / 1000) + " s");
  }
  if (!pastaTemporaria.empty() && !xlApagarPasta(pastaTemporaria)) {
    xLogAviso("pasta temporária não foi apagada por completo: " + xaTextoCaminho(pastaTemporaria));
  }
  xLogInfo("app encerrado (forçado)");
  dependencias.sairAgora();
  return false;
}

void SessaoSuporte::xFinalizar() {
  xExigirThreadUi("SessaoSuporte::xFinalizar");
  if (finalizada) return;
  if (!encerrando) {
    encerrando = true;
    tarefa.xCancelar();
    complementos->xAoIniciarEncerramento(xnAgora());
    if (motorTela) motorTela->xEncerrarSessao();
    if (chamado.chamadoId > 0 && clienteWs) {
      clienteWs->xlEnviar(xaMsgCancelarChamado(chamado.chamadoId));
    }
  }
  finalizada = true;
  // Nothing posted runs any more, and no tick comes.
  postagem->xEncerrar();
  agenda.xCancelar(tique);
  tique = 0;

  // The watchdog: ends the process when a final step hangs, unless a stage
  // that must not be cut short still runs (then it waits for that stage, up
  // to its own limit, and gives the final steps the normal limit again).
  // Its own thread: it must run while the UI thread or a worker hangs, so it
  // measures the system's time. It reads the stages' registry only under the
  // state's lock and before the final steps ended: the registry need not
  // outlive them (the program's is the platform's, gone once main returns).
  auto estado = std::make_shared<EstadoFinal>();
  estadoFinal = estado;
  const int limite = dependencias.limiteEncerramentoMs;
  const int limiteEtapas = dependencias.limiteEtapasInadiaveisMs;
  const std::shared_ptr<EtapasInadiaveis> etapas = dependencias.etapasInadiaveis;
  const std::function<void()> sair = dependencias.sairAgora;
  std::thread([estado, limite, limiteEtapas, etapas, sair] {
    std::unique_lock<std::mutex> trava(estado->trava);
    // True once the final steps ended within `ms` (woken when they end);
    // false when they did not, or as soon as `continuar` is false. The lock
    // is held whenever this returns: on false the final steps cannot end
    // before the watchdog waits again or returns.
    const auto terminouEm = [&estado, &trava](int ms, const std::function<bool()>& continuar) {
      for (int rodada = 0; rodada < ms / 100 && !estado->terminou && continuar(); ++rodada) {
        if (estado->mudou.wait_for(trava, std::chrono::milliseconds(100),
                                   [&estado] { return estado->terminou; })) {
          return true;
        }
      }
      return estado->terminou;
    };
    if (terminouEm(limite, [] { return true; })) return;
    std::string motivo = "saindo assim mesmo";
    const std::string aguardadas = etapas->xaAtivas();
    if (!aguardadas.empty()) {
      xLogAviso(std::string("encerramento travado em: ") + estado->etapa.load() + "; aguardando " +
                aguardadas + " (não pode ser interrompida; no máximo " +
                std::to_string(limiteEtapas / 1000) + " s)");
      if (terminouEm(limiteEtapas - limite, [&etapas] { return etapas->xnAtivas() > 0; })) return;
      if (etapas->xnAtivas() == 0) {
        xLogInfo("encerramento: terminou " + aguardadas);
        if (terminouEm(limite, [] { return true; })) return;
      } else {
        motivo = etapas->xaAtivas() + " não terminou em " + std::to_string(limiteEtapas / 1000) +
                 " s; saindo assim mesmo";
      }
    }
    xLogErro(std::string("encerramento travado em: ") + estado->etapa.load() + "; " + motivo);
    sair();
  }).detach();

  estado->etapa = "chat";
  complementos->xFinalizar(EtapaFinal::janelas);
  xLogInfo("encerrando: avisos de áudio");
  estado->etapa = "avisos de áudio";
  complementos->xFinalizar(EtapaFinal::avisosDispositivos);
  estado->etapa = "voz";
  complementos->xFinalizar(EtapaFinal::motores);
  if (motorTela) {
    xLogInfo("encerrando: tela");
    estado->etapa = "tela";
    motorTela->xFinalizar();
  }
  xLogInfo("encerrando: WebSocket");
  estado->etapa = "WebSocket";
  if (clienteWs) {
    // A last "cancelarChamado" leaves first: the queue drains, at most 200 ms.
    clienteWs->xlAguardarTextos(200);
    clienteWs->xParar();
  }
  estado->etapa = "backup e diagnóstico";
  tarefa.xJuntar();
  vidaDiagnostico.xEsperar();
  complementos->xFinalizar(EtapaFinal::trabalhadores);
  estado->etapa = "pasta temporária";
  if (!pastaTemporaria.empty() && !xlApagarPasta(pastaTemporaria)) {
    xLogAviso("pasta temporária não foi apagada por completo: " + xaTextoCaminho(pastaTemporaria));
  }
  // The parts' hooks end with the final steps (no message reaches their
  // handlers any more: the session ends). The parts themselves stay until
  // xSoltarComplementos: these steps may run inside a part's modal dialog
  // (a close that cannot be refused, a signal), whose caller goes on once
  // the dialog returns.
  complementosFinalizados = std::move(complementos);
  complementos = std::make_unique<ComplementosJanela>();
  {
    // From here the watchdog reads nothing but its state.
    const std::lock_guard<std::mutex> guarda(estado->trava);
    estado->terminou = true;
  }
  estado->mudou.notify_all();
  xLogInfo("app encerrado");
}

}  // namespace vantor
