// What the voice panel of the main window's "Suporte" page shows at each
// refresh, handed to the view, and what a change of the session ends first.

#include "app/partes/ComplementoVoz.h"
#include "app/sessao/SessaoComplementos.h"
#include "voz/ToqueDuracao.h"

namespace vantor {

// The order matters: xoMontarVista is const and only reads, so xConciliar must first drop whatever
// the session has ended, or the panel would show a camera error or recording left from the last
// call.
void ComplementoVoz::xAtualizarVoz() {
  xConciliar();
  vista->xMostrarPainel(xoMontarVista());
}

void ComplementoVoz::xConciliar() {
  const bool encerrando = sessao.xlEncerrando();
  const bool emAtendimento = sessao.xoChamado().estado == EstadoChamado::EmAtendimento;
  const bool emChamada = !encerrando && maquina.estado == EstadoVoz::VozEmChamada;
  // The status text may outlast a voice call, since xoMontarVista shows it as the title while the
  // service goes on without one. It goes when the service ends or the session is closing.
  if (!emAtendimento || encerrando) textoStatusVoz.clear();
  // Outside a call both cameras are off and the old camera error is forgotten, so the next call
  // starts with none of them.
  if (!emChamada) {
    if (cameraAtendenteLigada) xFecharCamera();
    cameraPropriaLigada = false;
    cameraPropriaPendente = false;
    erroCameraPropria.clear();
  }
  // Recording needs both the voice call and the service, so losing either one clears it, even with
  // the voice still connected.
  if (!emChamada || !emAtendimento) {
    chamadoGravando = 0;
    pararGravacaoPedido = false;
    vista->xFecharPedidoGravacao();
  }
}

VistaPainelVoz ComplementoVoz::xoMontarVista() const {
  VistaPainelVoz v;
  const bool encerrando = sessao.xlEncerrando();
  const MaquinaChamado& chamado = sessao.xoChamado();
  const bool emAtendimento = chamado.estado == EstadoChamado::EmAtendimento;

  // A closing session is drawn as having no voice at all, whatever the machine still says.
  const EstadoVoz estado = encerrando ? EstadoVoz::VozLivre : maquina.estado;
  const bool emChamada = !encerrando && estado == EstadoVoz::VozEmChamada;
  // Left empty on purpose of order: it keeps a closing session out of the last branch, which would
  // offer a new call while the service is still open.
  if (encerrando) {
  } else if (estado == EstadoVoz::VozTocando) {
    v.titulo = maquina.nomeAtendente + " quer falar com você por voz";
    v.texto = "Clique em Atender para conversar (o microfone só é ligado depois disso).";
    v.atender = v.recusar = true;
  } else if (estado == EstadoVoz::VozLigando) {
    v.titulo = "Chamando " + maquina.nomeAtendente + "…";
    v.texto = "O microfone liga quando a atendente atender.";
    v.desligar = true;
  } else if (estado == EstadoVoz::VozEmChamada) {
    v.titulo = "Em chamada de voz com " + maquina.nomeAtendente + " — " +
               xaDuracaoVoz(maquina.xnSegundosChamada(sessao.xnAgora()));
    std::vector<std::string> linhas;
    if (!maquina.conectado) {
      linhas.push_back(maquina.jaConectou ? "Reconectando o áudio..." : "Conectando o áudio...");
    }
    // A missing microphone hides the mute line, and the mute button below follows the same rule:
    // with no microphone it stays "Mudo" and inactive.
    if (maquina.semMicrofone) {
      linhas.push_back("Sem microfone neste computador: você só ouve a atendente.");
    } else if (maquina.mudo) {
      linhas.push_back("Seu microfone está no mudo.");
    }
    if (maquina.atendenteNoMudo) linhas.push_back("A atendente está no mudo.");
    if (cameraPropriaLigada) {
      linhas.push_back("Sua câmera está ligada: a atendente está vendo você.");
    } else if (!erroCameraPropria.empty()) {
      linhas.push_back("Câmera: " + erroCameraPropria);
    }
    // The line feed goes before every line but the first, so two lines give one line feed and none
    // is left at the end.
    for (const std::string& linha : linhas) v.texto += (v.texto.empty() ? "" : "\n") + linha;
    v.mudo = v.desligar = v.minhaCamera = true;
    v.verCamera = cameraAtendenteLigada;
  } else if (emAtendimento) {
    v.titulo = textoStatusVoz;
    // A call can be started only with audio on this computer and an authenticated WebSocket.
    v.ligar = temAudio && sessao.xoEstadoWs() == EstadoWs::autenticado;
  }
  v.tituloChamando = estado == EstadoVoz::VozTocando;
  v.rotuloDesligar = estado == EstadoVoz::VozLigando ? "Cancelar" : "Desligar";
  v.rotuloMudo = maquina.mudo && !maquina.semMicrofone ? "Tirar do mudo" : "Mudo";
  v.mudoAtivo = emChamada && !maquina.semMicrofone;

  if (emChamada) {
    v.rotuloMinhaCamera = cameraPropriaLigada ? "Desligar minha câmera" : "Ligar minha câmera";
    v.minhaCameraAtiva = !cameraPropriaPendente;
  }
  // The recording must belong to this very call: with chamadoGravando 17 and chamadoId 17 it
  // shows, with 18 it does not, and 0 means no recording.
  v.gravando =
      emChamada && emAtendimento && chamadoGravando != 0 && chamadoGravando == maquina.chamadoId;
  // Once a stop was asked for, the button stays inactive until pararGravacaoPedido is cleared, so
  // the request is not repeated.
  v.pararGravacaoAtivo = !pararGravacaoPedido;
  v.rotuloPararGravacao = pararGravacaoPedido ? "Parando..." : "Parar a gravação";
  return v;
}

}  // namespace vantor
