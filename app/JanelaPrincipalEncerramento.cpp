// The main window's shut-down: the close that hides to the notification area
// or ends the program, "Sair", and the three stages of the end (begin: stop
// what runs; check: wait for the workers, at most a limit; final steps in a
// fixed order under a watchdog).

#include <wx/app.h>
#include <wx/stattext.h>

#include <chrono>
#include <thread>

#include "app/IconeBandeja.h"
#include "app/JanelaPrincipal.h"
#include "base/Arquivos.h"
#include "base/Log.h"
#include "dialogos/Pergunta.h"
#include "servidor/Mensagens.h"

namespace vantor {

namespace {

constexpr int kPeriodoEncerramentoMs = 200;

}  // namespace

void JanelaPrincipal::xSairDeVez() {
  sairDeVez = true;
  if (!IsShown()) Show();
  Close(false);
  if (!encerrando) sairDeVez = false;
}

void JanelaPrincipal::xAoFechar(wxCloseEvent& evento) {
  const bool podeRecusar = evento.CanVeto();
  if (encerrando) {
    if (podeRecusar) {
      evento.Veto();
    } else {
      xEncerrarTudo();
      Destroy();
    }
    return;
  }
  if (!sairDeVez && podeRecusar && bandejaPedida && chamado.estado == EstadoChamado::Livre &&
      !tarefa.xlEmAndamento()) {
    evento.Veto();
    if (iconeBandeja == nullptr) {
      // No icon to come back through: the window only minimises.
      xLogInfo("fechar: sem ícone perto do relógio; a janela minimiza");
      Iconize(true);
      return;
    }
    Hide();
    complementos->xAoEsconderJanela();
    if (!balaoMostrado) {
      iconeBandeja->xMostrarBalao(
          "O Suporte continua pronto",
          "Ele fica aqui perto do relógio. Para fechar de vez: clique com o botão direito no "
          "ícone → Sair.");
      balaoMostrado = true;
    }
    return;
  }
  if (tarefa.xlEmAndamento() && !reiniciando && podeRecusar &&
      !xlPerguntar(this, "Cancelar o backup e fechar?", "Há um backup em andamento.", "Fechar",
                   "Continuar o backup", true, wxICON_QUESTION)) {
    evento.Veto();
    return;
  }
  if (chamado.estado == EstadoChamado::EmAtendimento && !reiniciando && podeRecusar &&
      !xlPerguntar(this, "Fechar e encerrar o atendimento?",
                   "O suporte está conectado. Fechar encerra o acesso remoto.", "Fechar", "Voltar",
                   true, wxICON_QUESTION)) {
    evento.Veto();
    return;
  }
  xIniciarEncerramento();
  if (podeRecusar) {
    evento.Veto();
    xConferirEncerramento();
  } else {
    xEncerrarTudo();
    Destroy();
  }
}

void JanelaPrincipal::xIniciarEncerramento() {
  xExigirThreadUi("JanelaPrincipal::xIniciarEncerramento");
  if (encerrando) return;
  // The attendant's drawing and its notice go at once, not when the workers
  // are done: the attendant is not told (the session ends anyway).
  xLimparDesenho(false);
  encerrando = true;
  // A question or dialog still open (over this window or any other) ends
  // unanswered; its caller finds the end under way when it returns.
  xEncerrarDialogosAbertos();
  inicioEncerramento = xnAgora();
  inicioPrazoEncerramento = inicioEncerramento;
  complementos->xAoIniciarEncerramento(xnAgora());
  xLogInfo("encerrando: aguardando backup, diagnóstico e motor de tela terminarem");
  tarefa.xCancelar();
  complementos->xAoEncerrarSessao("app fechando", xnAgora());
  if (motorTela) motorTela->xEncerrarSessao();
  transmitindo = false;
  if (chamado.chamadoId > 0 && clienteWs) {
    clienteWs->xlEnviar(xaMsgCancelarChamado(chamado.chamadoId));
  }
  const auto textos = [this] {
    textoTitulo->SetLabel(wxString::FromUTF8("Encerrando..."));
    textoDetalhe->SetLabel(
        wxString::FromUTF8("Aguarde: finalizando o acesso remoto e o backup em andamento."));
  };
  textos();
  xAtualizarStatus();
  textos();
  xAtualizarAtendentes();
  temporizador.Start(dependencias.periodoEncerramentoMs);
}

bool JanelaPrincipal::xlTrabalhadoresOcupados() const {
  return tarefa.xlOcupada() || diagnosticoOcupado || complementos->xlOcupado();
}

void JanelaPrincipal::xConferirEncerramento() {
  if (encerrado) return;
  if (xlTrabalhadoresOcupados()) {
    const std::int64_t agora = xnAgora();
    if (agora - inicioPrazoEncerramento <= dependencias.limiteEncerramentoMs) return;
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
      return;
    }
    if (etapas.empty() && !etapasAguardadas.empty()) {
      xLogInfo("encerramento: terminou " + etapasAguardadas);
      etapasAguardadas.clear();
      inicioPrazoEncerramento = agora;
      return;
    }
    if (!etapas.empty()) {
      xLogErro("encerramento forçado: " + etapas + " não terminou em " +
               std::to_string(dependencias.limiteEtapasInadiaveisMs / 1000) + " s");
    } else {
      xLogErro("encerramento forçado: tarefas não terminaram em " +
               std::to_string(dependencias.limiteEncerramentoMs / 1000) + " s");
    }
    if (!pastaTemporaria.empty() && !xlApagarPasta(pastaTemporaria)) {
      xLogAviso("pasta temporária não foi apagada por completo: " +
                xaTextoCaminho(pastaTemporaria));
    }
    xLogInfo("app encerrado (forçado)");
    dependencias.sairAgora();
    return;
  }
  xEncerrarTudo();
  Destroy();
  if (reiniciando && wxTheApp != nullptr) wxTheApp->ExitMainLoop();
}

void JanelaPrincipal::xEncerrarTudo() {
  xExigirThreadUi("JanelaPrincipal::xEncerrarTudo");
  if (encerrado) return;
  if (!encerrando) {
    encerrando = true;
    xEncerrarDialogosAbertos();
    tarefa.xCancelar();
    complementos->xAoIniciarEncerramento(xnAgora());
    if (motorTela) motorTela->xEncerrarSessao();
    if (chamado.chamadoId > 0 && clienteWs) {
      clienteWs->xlEnviar(xaMsgCancelarChamado(chamado.chamadoId));
    }
  }
  encerrado = true;
  temporizador.Stop();

  // The watchdog: ends the process when a final step hangs, unless a stage
  // that must not be cut short still runs (then it waits for that stage, up
  // to its own limit, and gives the final steps the normal limit again).
  // Its own thread: it must run while the UI thread or a worker hangs.
  auto estado = std::make_shared<EstadoFinal>();
  estadoFinal = estado;
  const int limite = dependencias.limiteEncerramentoMs;
  const int limiteEtapas = dependencias.limiteEtapasInadiaveisMs;
  const std::shared_ptr<EtapasInadiaveis> etapas = dependencias.etapasInadiaveis;
  const std::function<void()> sair = dependencias.sairAgora;
  std::thread([estado, limite, limiteEtapas, etapas, sair] {
    // True once the final steps ended within `ms`.
    const auto terminouEm = [&estado](int ms, const std::function<bool()>& continuar) {
      for (int rodada = 0; rodada < ms / 100 && continuar(); ++rodada) {
        if (estado->terminou) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      return estado->terminou.load();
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
  complementos->xFinalizar(EtapaFinal::chat);
  xLogInfo("encerrando: avisos de áudio");
  estado->etapa = "avisos de áudio";
  complementos->xFinalizar(EtapaFinal::avisosAudio);
  estado->etapa = "voz";
  complementos->xFinalizar(EtapaFinal::voz);
  if (motorTela) {
    estado->etapa = "serviço";
    xLogInfo("encerrando: tela");
    estado->etapa = "tela";
    motorTela->xFinalizar();
  }
  xLogInfo("encerrando: WebSocket");
  estado->etapa = "WebSocket";
  if (clienteWs) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    clienteWs->xParar();
  }
  estado->etapa = "backup e diagnóstico";
  tarefa.xJuntar();
  if (threadDiagnostico.joinable()) threadDiagnostico.join();
  complementos->xFinalizar(EtapaFinal::trabalhadores);
  estado->etapa = "pasta temporária";
  if (!pastaTemporaria.empty() && !xlApagarPasta(pastaTemporaria)) {
    xLogAviso("pasta temporária não foi apagada por completo: " + xaTextoCaminho(pastaTemporaria));
  }
  estado->terminou = true;
  xLogInfo("app encerrado");
}

}  // namespace vantor
