/*
 * Carries one backup from its request id to the final report. A task without an id first gets one
 * from the server; an executor made for this run then does the work, and its progress calls go to
 * the UI in full and to support through the limiter. The result returns to the caller, after a
 * message to support if the failure calls for one.
 */
#include "backup/TarefaBackup.h"

#include <nlohmann/json.hpp>

#include "base/Log.h"
#include "servidor/Http.h"
#include "servidor/Mensagens.h"
#include "servidor/RespostasApi.h"

namespace vantor {

bool LimiteProgressoBackup::xlEnviar(int percentual, std::int64_t agoraMs) {
  if (percentual == ultimoPercentual) return false;
  // With the last one sent at 5000, a new percent at 6000 is held back and one at 6001 passes.
  if (agoraMs - ultimoEnvio <= 1000 && percentual != 100) return false;
  // Recorded only when sent, so a percent held back still counts as new on a later call.
  ultimoPercentual = percentual;
  ultimoEnvio = agoraMs;
  return true;
}

std::int64_t xnPedirIdBackup(const ConfigFabrica& fabrica, const std::string& token,
                             const std::string& sistema, const std::string& modalidade,
                             std::string& erro) {
  nlohmann::ordered_json corpo;
  corpo["modalidade"] = modalidade;
  corpo["sistema"] = sistema;
  const RespostaHttp r = xoPostJson(xaUrlApi(fabrica, "backup/pedido"), corpo.dump(), token);
  if (!r.concluida) {
    erro = "sem conexão com o servidor: " + r.erro;
    return 0;
  }
  if (r.status == 200 || r.status == 201) {
    std::int64_t pedidoId = 0;
    std::string motivo;
    if (!xlValidarRespostaPedido(r.corpo, pedidoId, motivo)) {
      erro = "resposta inválida do servidor: " + motivo;
      return 0;
    }
    return pedidoId;
  }
  // The server's own message is preferred; the HTTP status is named only when the body yields
  // none.
  erro = xaMensagemErroApi(r.corpo);
  if (erro.empty()) erro = "servidor recusou o pedido (HTTP " + std::to_string(r.status) + ")";
  return 0;
}

ResultadoBackup xoExecutarTarefaBackup(const TarefaBackup& tarefa, Relogio& relogio) {
  PedidoBackup pedido = tarefa.pedido;
  if (pedido.pedidoId == 0) {
    std::string erro;
    pedido.pedidoId =
        xnPedirIdBackup(tarefa.fabrica, tarefa.token, pedido.sistema, pedido.modalidade, erro);
    if (pedido.pedidoId == 0) {
      xLogErro("pedido de backup: " + erro);
      // Without an id there is no request that an "erroBackup" could name.
      ResultadoBackup falha;
      falha.mensagem = erro;
      return falha;
    }
  }
  LimiteProgressoBackup limite(relogio.xnAgoraMs());
  // Captures locals by reference, which holds because xoExecutar blocks until the run ends.
  const ProgressoBackup progresso = [&](int percentual, const std::string& etapa) {
    if (tarefa.aoProgresso) tarefa.aoProgresso(percentual, etapa);
    if (limite.xlEnviar(percentual, relogio.xnAgoraMs()) && tarefa.enviar) {
      tarefa.enviar(xaMsgProgressoBackup(pedido.pedidoId, percentual));
    }
  };
  ExecutorBackup executor(tarefa.fabrica, *tarefa.configuracao, tarefa.pastaTemporaria,
                          tarefa.coletor, xlEspacoLivre, tarefa.tempos, relogio);
  ResultadoBackup resultado = executor.xoExecutar(pedido, progresso, tarefa.cancelar);
  if (!resultado.conferido && resultado.informarFalha && tarefa.enviar) {
    tarefa.enviar(xaMsgErroBackup(pedido.pedidoId, resultado.mensagem));
  }
  return resultado;
}

}  // namespace vantor
