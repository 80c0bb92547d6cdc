// The support session as host of the remote-screen engine: the engine's
// calls (its signals and input to the server, the transmission state, the
// attendant's drawing handed to the window), and "Verificar"'s diagnostic,
// which reads the engine.

#include "app/sessao/SessaoSuporte.h"
#include "base/Log.h"
#include "servidor/Mensagens.h"

namespace vantor {

// Callbacks that capture `ws` use the client directly on whatever thread the engine calls from;
// those that capture `this` only post, so session state is read and changed on the UI thread
// alone.
void SessaoSuporte::xCriarMotor() {
  if (!dependencias.criarMotorTela) return;
  // The WebSocket client outlives the engine (the final steps finish the
  // engine first), so its address may be kept by the engine's threads.
  ClienteWs* ws = clienteWs.get();
  MotorTela::Eventos eventosMotor;
  eventosMotor.aoSinalTela = [ws](std::int64_t chamadoId, const DadosSinal& dados) {
    const std::string texto = xaMsgSinalTela(chamadoId, dados);
    // The tests run in order: an empty text is never sent, and the null test comes before the
    // client is used. Each of the three outcomes ends in the same warning.
    if (texto.empty() || ws == nullptr || !ws->xlEnviar(texto)) {
      xLogAviso("sinalTela '" + dados.tipo + "' não enviado (servidor fora do ar?)");
    }
  };
  eventosMotor.aoTransmissao = [this](std::int64_t chamadoId, bool ligada) {
    postagem->xPostar([this, chamadoId, ligada] { xAoTransmissao(chamadoId, ligada); });
  };
  eventosMotor.enviarBinarioWs = [ws](std::string&& mensagem) {
    return ws != nullptr && ws->xlEnviarBinario(std::move(mensagem));
  };
  eventosMotor.pendentesBinarioWs = [ws]() -> unsigned {
    // Without a client the count equals the limit, as if the queue were full; 0 would read as room
    // to send.
    return ws != nullptr ? ws->pendentesBinario.load()
                         : static_cast<unsigned>(ClienteWs::kMaximoBinarioPendente);
  };
  eventosMotor.aoEntradaTela = [ws](std::int64_t chamadoId, const std::string& json) {
    if (ws != nullptr) ws->xlEnviar(xaMsgEntradaTela(chamadoId, json));
  };
  eventosMotor.aoDesenho = [this](const ComandoEntrada& comando, const RegiaoCaptura& regiao) {
    postagem->xPostar([this, comando, regiao] {
      xExigirThreadUi("SessaoSuporte::aoDesenho");
      // Tested when the posted task runs, not when it is queued: a drawing still waiting when
      // sharing stops or the view unregisters is dropped.
      if (!encerrando && transmitindo && vista != nullptr) vista->xAoDesenho(comando, regiao);
    });
  };
  eventosMotor.aoFalhaTela = [this](std::int64_t chamadoId, const std::string& motivo) {
    postagem->xPostar([this, chamadoId, motivo] { xAoFalhaTela(chamadoId, motivo); });
  };
  // Releases the previous engine before the factory runs; the assignment alone would release it
  // only after the new one was created.
  motorTela.reset();
  motorTela = dependencias.criarMotorTela(std::move(eventosMotor));
  if (motorTela) xLogInfo("motor de tela: " + motorTela->xaDescricao());
}

void SessaoSuporte::xAoTransmissao(std::int64_t chamadoId, bool ligada) {
  xExigirThreadUi("SessaoSuporte::xAoTransmissao");
  if (encerrando) return;
  // A start counts only for the call in service; in any other case the flag ends false, whatever
  // `ligada` says.
  if (chamado.estado == EstadoChamado::EmAtendimento && chamadoId == chamado.chamadoId) {
    transmitindo = ligada;
    if (ligada) {
      falhaTela.clear();
      xLogInfo("atendente " + chamado.nomeAtendente + " acessando a tela (chamado " +
               std::to_string(chamadoId) + ")");
      xMudou({.atencao = true});
      // Only a start leaves here, asking for attention; every other report goes on to clear the
      // drawing.
      return;
    }
  } else {
    transmitindo = false;
  }
  xMudou({.limparDesenho = true});
}

void SessaoSuporte::xAoFalhaTela(std::int64_t chamadoId, const std::string& motivo) {
  xExigirThreadUi("SessaoSuporte::xAoFalhaTela");
  // The report was posted, so its call may be over by now: with call 8 in service, a reason from
  // call 7 is dropped and not shown as call 8's.
  if (encerrando || chamado.estado != EstadoChamado::EmAtendimento ||
      chamadoId != chamado.chamadoId) {
    return;
  }
  falhaTela = motivo;
  xMudou({});
}

bool SessaoSuporte::xlVerificar(std::function<std::string()> diagnostico,
                                std::function<void(const std::string&)> mostrar) {
  if (encerrando || vidaDiagnostico.xlOcupada()) return false;
  const Ficha ficha = vidaDiagnostico.xoFicha();
  // `diagnostico` runs on the sequence and `mostrar` is posted back with its own copy of the text.
  // Capturing `this` relies on xFinalizar waiting for vidaDiagnostico.
  sequencias->diagnostico.xAdicionar(ficha.xoTarefa(
      [this, ficha, diagnostico = std::move(diagnostico), mostrar = std::move(mostrar)] {
        const std::string texto = diagnostico();
        xLogInfo("diagnóstico executado:\n" + texto);
        ficha.xPostar(*postagem, [mostrar, texto] { mostrar(texto); });
      }));
  return true;
}

}  // namespace vantor
