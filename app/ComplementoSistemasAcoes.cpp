// The actions of the "Sistemas" tab on the window's task worker: the folder
// chooser, the old-backups list and its delete dialog, the end of a task
// and the follow-ups it proposes.

#include <wx/gauge.h>
#include <wx/icon.h>

#include "app/Andamento.h"
#include "app/ComplementoSistemas.h"
#include "app/JanelaPrincipal.h"
#include "base/Log.h"
#include "dialogos/Pergunta.h"

namespace vantor {

// Entry point for the buttons and for the next steps that results propose. A chosen folder
// replaces the parameter passed in, and an action with a delete list goes to xListarParaExcluir,
// where the user picks before anything is deleted.
void ComplementoSistemas::xAoAcaoContratante(const std::string& id, const std::string& sistema,
                                             bool pedePasta, std::string parametro,
                                             bool abreListaExcluir) {
  if (janela.tarefaEmAndamento || janela.encerrando) return;
  if (pedePasta) {
    std::string pasta;
    if (!dialogos.escolherPasta || !dialogos.escolherPasta("Escolha a pasta", pasta)) return;
    parametro = pasta;
    // The chooser runs a loop of its own: another task may have started.
    if (janela.tarefaEmAndamento || janela.encerrando) return;
  }
  if (abreListaExcluir) {
    xListarParaExcluir(id, sistema);
    return;
  }
  ConfiguracaoLocal* config = &janela.xoConfig();
  const std::atomic<bool>* cancelar = &janela.cancelarTarefa;
  const auto executar = servicos.executarAcao;
  // The task runs on the worker after this method has returned, so it holds copies of the strings
  // and of the service function. The settings and the cancel flag are reached by pointer and
  // belong to the window.
  xRodarAcaoContratante(id, sistema,
                        [=] { return executar(id, sistema, parametro, *config, cancelar); });
}

// Runs a task on the worker and brings its result back with CallAfter, so that
// xAoFimAcaoContratante touches the controls on the UI thread. An exception becomes a failed
// result, and the end handler still runs to free the window for the next task.
void ComplementoSistemas::xRodarAcaoContratante(const std::string& id, const std::string& sistema,
                                                std::function<ResultadoAcaoContratante()> tarefa) {
  const bool iniciada = janela.xlIniciarTarefa([this, id, sistema, tarefa] {
    ResultadoAcaoContratante resultado;
    try {
      if (!tarefa) throw std::bad_function_call();
      resultado = tarefa();
    } catch (const std::exception& e) {
      resultado = xoResultadoAcao(false, std::string("erro inesperado: ") + e.what(), "");
    }
    xLogInfo("ação " + id + (sistema.empty() ? "" : " (" + sistema + ")") + ": " +
             (resultado.ok ? "ok" : "falhou") + " - " + resultado.resumo);
    janela.CallAfter(
        [this, id, sistema, resultado] { xAoFimAcaoContratante(id, sistema, resultado); });
  });
  // When the task was not started, the progress display is left as it is.
  if (!iniciada) return;
  xPulsarAndamento(janela, "Aguarde...");
  janela.xAtualizarStatus();
}

void ComplementoSistemas::xAoFimAcaoContratante(const std::string& /*id*/,
                                                const std::string& sistema,
                                                const ResultadoAcaoContratante& resultado) {
  // Must come before the rest: the status refresh below should see the window free, and
  // xAoAcaoContratante refuses a next step while this flag is set.
  janela.tarefaEmAndamento.exchange(false);
  if (janela.encerrando) return;
  xGuardarParaAtendente(resultado, "");
  xBarraAndamento(janela, resultado.ok ? 100 : 0);
  xTextoAndamento(janela, resultado.resumo, resultado.ok ? kCorSucesso : kCorFalha);
  xAtualizarSituacaoContratante(janela);
  janela.xAtualizarStatus();

  if (!resultado.acaoSeguinte.empty()) {
    if (!resultado.opcoes.empty()) {
      if (!dialogos.escolherOpcao) return;
      const int escolhida =
          dialogos.escolherOpcao(resultado.pergunta, "Sistemas", resultado.opcoes);
      // With three options the valid answers are 0 to 2. Any other value, such as -1, runs
      // nothing. The chosen option's text becomes the next action's parameter.
      if (escolhida >= 0 && static_cast<std::size_t>(escolhida) < resultado.opcoes.size()) {
        xAoAcaoContratante(resultado.acaoSeguinte, sistema, false,
                           resultado.opcoes[static_cast<std::size_t>(escolhida)], false);
      }
      return;
    }
    const std::string detalhe = resultado.detalhe.empty()
                                    ? resultado.resumo
                                    : resultado.resumo + "\n\n" + resultado.detalhe;
    // Without options the question is a plain yes or no, and the parameter comes from the result
    // itself.
    if (xlPerguntar(&janela, resultado.pergunta, detalhe, "Sim", "Não", false, wxICON_QUESTION)) {
      xAoAcaoContratante(resultado.acaoSeguinte, sistema, false, resultado.parametro, false);
    }
    return;
  }
  // Reached only when no next step is proposed. A result without details has already been shown in
  // full by the progress text.
  if (!resultado.detalhe.empty() && dialogos.avisar) {
    dialogos.avisar("Sistemas", resultado.resumo + "\n\n" + resultado.detalhe,
                    resultado.ok ? wxICON_INFORMATION : wxICON_WARNING);
  }
}

// First of two tasks: this one only collects the candidates, and the deletion starts after the
// user has chosen. It follows xRodarAcaoContratante but returns a list instead of a result.
void ComplementoSistemas::xListarParaExcluir(const std::string& id, const std::string& sistema) {
  ConfiguracaoLocal* config = &janela.xoConfig();
  const std::atomic<bool>* cancelar = &janela.cancelarTarefa;
  const auto listar = servicos.listarParaExcluir;
  const bool iniciada = janela.xlIniciarTarefa([=, this] {
    ListaParaExcluir lista;
    try {
      if (!listar) throw std::bad_function_call();
      lista = listar(id, sistema, *config, cancelar);
    } catch (const std::exception& e) {
      lista = ListaParaExcluir{};
      lista.erro = std::string("erro inesperado: ") + e.what();
    }
    janela.CallAfter([this, id, sistema, lista] { xAoListaParaExcluir(id, sistema, lista); });
  });
  if (!iniciada) return;
  xPulsarAndamento(janela, "Listando...");
  janela.xAtualizarStatus();
}

void ComplementoSistemas::xAoListaParaExcluir(const std::string& id, const std::string& sistema,
                                              const ListaParaExcluir& lista) {
  // Frees the window here because the deletion is a task of its own and could not start while the
  // listing still counted as running.
  janela.tarefaEmAndamento.exchange(false);
  if (janela.encerrando) return;
  xBarraAndamento(janela, 0);
  xTextoAndamento(janela, "");
  janela.xAtualizarStatus();
  if (!lista.ok) {
    // A failed listing ends like a failed action, so the error reaches the progress text and the
    // kept results. Clearing the task flag again there changes nothing.
    xAoFimAcaoContratante(id, sistema, xoResultadoAcao(false, lista.erro, ""));
    return;
  }
  std::vector<std::string> escolhidos;
  // Leaving the dialog without confirming ends the action with nothing deleted.
  if (!dialogos.escolherParaExcluir || !dialogos.escolherParaExcluir(lista, escolhidos)) return;
  ConfiguracaoLocal* config = &janela.xoConfig();
  const std::atomic<bool>* cancelar = &janela.cancelarTarefa;
  const auto excluir = servicos.excluirSelecionados;
  // Only the chosen entries are passed on, copied into the task because "escolhidos" is gone when
  // this method returns.
  xRodarAcaoContratante(id, sistema,
                        [=] { return excluir(id, sistema, escolhidos, *config, cancelar); });
}

}  // namespace vantor
