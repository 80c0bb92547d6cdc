/*
 * Takes a customer's rating from the end of a support call to the server's confirmation. The end
 * of a call posts the dialog, whose answer becomes an entry in the queue; it is sent at once if
 * the session is authenticated, otherwise at the next authentication. Sending does not take the
 * entry out: the server's answer, matched by chamadoId, does, so a lost message or answer leads to
 * another send.
 */
#include "app/partes/ComplementoAvaliacoes.h"

#include "app/partes/AnfitriaoComplementos.h"
#include "app/sessao/SessaoComplementos.h"
#include "base/Log.h"
#include "base/Validacao.h"
#include "servidor/Mensagens.h"

namespace vantor {

ComplementoAvaliacoes::ComplementoAvaliacoes(SessaoComplementos& sessaoSuporte,
                                             AnfitriaoComplementos& anfitriao,
                                             std::unique_ptr<VistaAvaliacoes> vistaAvaliacoes)
    : sessao(sessaoSuporte), principal(anfitriao), vista(std::move(vistaAvaliacoes)) {
  RoteadorMensagens& roteador = sessao.xoRoteador();
  roteador.xRegistrar(TipoMensagem::avaliacaoRegistrada, [this](const MensagemServidor& msg) {
    // The removal's result separates the first confirmation from a repeated or unknown one, which
    // gets no thanks. The thanks also wait for Livre, so they don't cover the status of a call in
    // progress.
    if (xlRemoverAvaliacao(msg.chamadoId)) {
      xLogInfo("avaliação do chamado " + std::to_string(msg.chamadoId) + " registrada");
      if (sessao.xoChamado().estado == EstadoChamado::Livre) {
        principal.xDefinirAvisoStatus("Obrigado pela avaliação!");
      }
    } else {
      xLogAviso("avaliacaoRegistrada de um chamado sem avaliação pendente ignorada");
    }
    principal.xAtualizarStatus();
  });
  // A refused rating leaves the queue as well, or it would go out again at the next
  // authentication.
  roteador.xRegistrarErro("avaliacaoInvalida", [this](const MensagemServidor& msg) {
    xlRemoverAvaliacao(msg.chamadoId);
  });
}

void ComplementoAvaliacoes::xAoFimAtendimento(std::int64_t chamadoId,
                                              const std::string& nomeAtendente,
                                              std::int64_t agora) {
  sessao.xPostar(vida.xoFicha().xoGuardar([this, chamadoId, nomeAtendente, agora] {
    xPedirAvaliacao(chamadoId, nomeAtendente, agora);
  }));
}

void ComplementoAvaliacoes::xPedirAvaliacao(std::int64_t chamadoId,
                                            const std::string& nomeAtendente, std::int64_t agora) {
  // The dialog is modal, so another call's end can arrive while it is open; that second request is
  // dropped, not queued.
  if (sessao.xlEncerrando() || chamadoId <= 0 || avaliacaoAberta) return;
  const std::string id = std::to_string(chamadoId);
  avaliacaoAberta = true;
  std::string comentario;
  const int nota = vista->xnAvaliar(nomeAtendente, comentario);
  avaliacaoAberta = false;
  // The session may have begun to close while the dialog was open.
  if (sessao.xlEncerrando()) return;
  if (nota <= 0) {
    xLogInfo("avaliação do chamado " + id + ": o cliente preferiu não avaliar");
    return;
  }
  AvaliacaoPendente avaliacao;
  avaliacao.chamadoId = chamadoId;
  avaliacao.nota = nota;
  // The end of the call, not the moment of the answer: time spent in the dialog counts towards the
  // rating's age.
  avaliacao.instante = agora;
  if (!xlPrepararComentarioAvaliacao(comentario, avaliacao.comentario) ||
      !avaliacoes.xlGuardar(avaliacao)) {
    xLogAviso("avaliação do chamado " + id + " inválida; não enviada");
    return;
  }
  if (sessao.xoEstadoWs() == EstadoWs::autenticado) {
    xEnviarAvaliacoes();
    return;
  }
  xLogInfo("avaliação do chamado " + id + " pendente até o servidor voltar");
  principal.xDefinirAvisoStatus("A avaliação será enviada quando a conexão com o servidor voltar.");
  principal.xAtualizarStatus();
}

void ComplementoAvaliacoes::xEnviarAvaliacoes() {
  if (sessao.xoEstadoWs() != EstadoWs::autenticado) return;
  for (const AvaliacaoPendente& avaliacao : avaliacoes.xoParaEnviar(sessao.xnAgora())) {
    const std::string mensagem =
        xaMsgAvaliarAtendimento(avaliacao.chamadoId, avaliacao.nota, avaliacao.comentario);
    // A message that can't be built now would fail at each retry, so the entry is discarded.
    if (mensagem.empty()) {
      avaliacoes.xlRemover(avaliacao.chamadoId);
      continue;
    }
    if (sessao.xlEnviar(mensagem)) {
      xLogInfo("avaliarAtendimento (chamado " + std::to_string(avaliacao.chamadoId) + ", nota " +
               std::to_string(avaliacao.nota) + ", comentário de " +
               std::to_string(avaliacao.comentario.size()) + " bytes)");
    }
  }
}

bool ComplementoAvaliacoes::xlRemoverAvaliacao(std::int64_t chamadoId) {
  return avaliacoes.xlRemover(chamadoId);
}

}  // namespace vantor
