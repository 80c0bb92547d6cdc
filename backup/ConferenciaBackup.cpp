/*
 * Asks the server repeatedly how one backup request stands, until it gets a final answer, is
 * cancelled or runs out of time. Each round checks for cancellation, runs `consulta`, judges the
 * reply and pauses through the given clock. Replies that settle nothing lead to another round, and
 * the deadline ends in SemConfirmacao, which is neither success nor refusal.
 */
#include "backup/ConferenciaBackup.h"

#include <algorithm>

#include "base/Arquivos.h"
#include "base/Log.h"
#include "base/Texto.h"
#include "servidor/RespostasApi.h"

namespace vantor {

ResultadoConferenciaBackup xoAguardarConferencia(std::int64_t pedidoId,
                                                 const ConsultaSituacao& consulta, int intervaloMs,
                                                 int prazoMs, const std::atomic<bool>* cancelar,
                                                 Relogio& relogio) {
  ResultadoConferenciaBackup resultado;
  const std::int64_t prazo = relogio.xnAgoraMs() + prazoMs;
  // An invalid reply may come back every round; it is logged only once per wait.
  bool invalidaRegistrada = false;
  for (;;) {
    if (cancelar != nullptr && cancelar->load()) {
      resultado.desfecho = ResultadoConferenciaBackup::Cancelado;
      resultado.mensagem = "acompanhamento da conferência cancelado";
      return resultado;
    }
    // Queried before the deadline is looked at, so even a limit of 0 ms gets one query.
    const RespostaHttp resposta = consulta();
    if (resposta.concluida) {
      const long status = resposta.status;
      if (status == 200) {
        SituacaoBackup situacao;
        std::string motivo;
        if (!xlValidarRespostaSituacao(resposta.corpo, pedidoId, situacao, motivo)) {
          if (!invalidaRegistrada) {
            xLogAviso("situação do backup: resposta inválida do servidor (" + motivo + ")");
            invalidaRegistrada = true;
          }
        } else if (situacao.status == "recebido") {
          resultado.desfecho = ResultadoConferenciaBackup::Conferido;
          return resultado;
        } else if (situacao.status == "erro") {
          resultado.desfecho = ResultadoConferenciaBackup::Recusado;
          resultado.mensagem =
              situacao.mensagem.empty() ? "o servidor rejeitou o backup" : situacao.mensagem;
          return resultado;
        }
      } else if (status >= 400 && status <= 499 && status != 408 && status != 429) {
        resultado.desfecho = ResultadoConferenciaBackup::Recusado;
        resultado.mensagem = xaMensagemErroApi(resposta.corpo);
        // The server's own text takes precedence; these are used only when it sent none.
        if (resultado.mensagem.empty()) {
          resultado.mensagem = status == 404 ? "o servidor não encontrou este pedido de backup"
                                             : "o servidor recusou a consulta da situação (HTTP " +
                                                   std::to_string(status) + ")";
        }
        return resultado;
      }
    }
    // Less than a whole millisecond left counts as the deadline: a sleep of
    // 0 ms would only query again and again until the clock gets there.
    const std::int64_t restante = prazo - relogio.xnAgoraMs();
    if (restante <= 0) break;
    // With 1200 ms left and an interval of 5000, the pause lasts 1200 and one last query follows.
    relogio.xPausar(static_cast<int>(std::min<std::int64_t>(intervaloMs, restante)), cancelar);
  }
  resultado.desfecho = ResultadoConferenciaBackup::SemConfirmacao;
  resultado.mensagem.clear();
  return resultado;
}

// Same wait on the system clock; the other overload lets the caller supply the time.
ResultadoConferenciaBackup xoAguardarConferencia(std::int64_t pedidoId,
                                                 const ConsultaSituacao& consulta, int intervaloMs,
                                                 int prazoMs, const std::atomic<bool>* cancelar) {
  return xoAguardarConferencia(pedidoId, consulta, intervaloMs, prazoMs, cancelar,
                               xoRelogioSistema());
}

}  // namespace vantor
