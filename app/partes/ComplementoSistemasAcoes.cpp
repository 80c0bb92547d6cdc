// The actions of the "Sistemas" tab on the window's task worker: the folder
// chooser, the old-backups list and its delete dialog, the end of a task
// and the follow-ups it proposes.

#include "app/partes/AnfitriaoComplementos.h"
#include "app/partes/ComplementoSistemas.h"
#include "app/sessao/SessaoComplementos.h"
#include "base/Log.h"

namespace vantor {

// Starts an action of the tab on the task worker, or its delete list when abreListaExcluir is set.
// A folder picked here replaces parametro, and a dismissed chooser starts nothing. The list takes
// precedence over running the action and gets neither the folder nor parametro. Follow-ups from
// xAoFimAcaoContratante come back through here with both flags false.
void ComplementoSistemas::xAoAcaoContratante(const std::string& id, const std::string& sistema,
                                             bool pedePasta, std::string parametro,
                                             bool abreListaExcluir) {
  if (sessao.xoTarefa().xlEmAndamento() || sessao.xlEncerrando()) return;
  if (pedePasta) {
    std::string pasta;
    if (!vista->xlEscolherPasta("Escolha a pasta", pasta)) return;
    parametro = pasta;
    // The chooser runs a loop of its own: another task may have started.
    if (sessao.xoTarefa().xlEmAndamento() || sessao.xlEncerrando()) return;
  }
  if (abreListaExcluir) {
    xListarParaExcluir(id, sistema);
    return;
  }
  // The task copies the strings and the service function but holds plain pointers to the session's
  // configuration and cancel flag, so the session has to outlive the task.
  ConfiguracaoLocal* config = &sessao.xoConfig();
  const std::atomic<bool>* cancelar = sessao.xoTarefa().xoCancelar();
  const auto executar = servicos.executarAcao;
  xRodarAcaoContratante(id, sistema,
                        [=] { return executar(id, sistema, parametro, *config, cancelar); });
}

// Common path of actions, deletions and version changes: runs tarefa on the worker and brings its
// result back to xAoFimAcaoContratante. An exception derived from std::exception becomes a failed
// result, so the end of the task is still reported and the worker released.
void ComplementoSistemas::xRodarAcaoContratante(const std::string& id, const std::string& sistema,
                                                std::function<ResultadoAcaoContratante()> tarefa) {
  const Ficha ficha = vida.xoFicha();
  const bool iniciada = sessao.xoTarefa().xlIniciar([this, ficha, id, sistema, tarefa] {
    // This preset failure is what gets reported when tarefa is empty.
    ResultadoAcaoContratante resultado = xoResultadoAcao(false, xaErroServicoAusente(), "");
    try {
      if (tarefa) resultado = tarefa();
    } catch (const std::exception& e) {
      resultado = xoResultadoAcao(false, xaErroInesperado(e), "");
    }
    xLogInfo("ação " + id + (sistema.empty() ? "" : " (" + sistema + ")") + ": " +
             (resultado.ok ? "ok" : "falhou") + " - " + resultado.resumo);
    // The result is posted, because the worker must not touch the view; the token drops the call
    // if the part has ended by then.
    sessao.xPostar(ficha.xoGuardar(
        [this, id, sistema, resultado] { xAoFimAcaoContratante(id, sistema, resultado); }));
  });
  // A refused start shows nothing: no end would ever come to clear the progress line.
  if (!iniciada) return;
  vista->xPulsarAndamento("Aguarde...");
  janela.xAtualizarStatus();
}

void ComplementoSistemas::xAoFimAcaoContratante(const std::string& /*id*/,
                                                const std::string& sistema,
                                                const ResultadoAcaoContratante& resultado) {
  // The worker is released before anything else, since xAoAcaoContratante turns down a follow-up
  // while a task is still in progress.
  sessao.xoTarefa().xTerminar();
  if (sessao.xlEncerrando()) return;
  xGuardarParaAtendente(resultado, "");
  vista->xBarraAndamento(resultado.ok ? 100 : 0);
  vista->xTextoAndamento(resultado.resumo, resultado.ok ? kCorSucesso : kCorFalha);
  vista->xAtualizarSituacao();
  janela.xAtualizarStatus();

  // A proposed next action is asked about in one of two ways: a choice among opcoes, whose chosen
  // text becomes the next parametro, or a yes/no question, which passes on resultado.parametro.
  // Both return, so the closing notice below is for results without a follow-up.
  if (!resultado.acaoSeguinte.empty()) {
    if (!resultado.opcoes.empty()) {
      const int escolhida =
          vista->xnEscolherOpcao(resultado.pergunta, "Sistemas", resultado.opcoes);
      // With three options the indexes 0 to 2 go on; a negative or larger one counts as no choice.
      // The sign is tested first because the cast would turn -1 into a huge number.
      if (escolhida >= 0 && static_cast<std::size_t>(escolhida) < resultado.opcoes.size()) {
        xAoAcaoContratante(resultado.acaoSeguinte, sistema, false,
                           resultado.opcoes[static_cast<std::size_t>(escolhida)], false);
      }
      return;
    }
    const std::string detalhe = resultado.detalhe.empty()
                                    ? resultado.resumo
                                    : resultado.resumo + "\n\n" + resultado.detalhe;
    if (vista->xlPerguntar(resultado.pergunta, detalhe, "Sim", "Não", false)) {
      xAoAcaoContratante(resultado.acaoSeguinte, sistema, false, resultado.parametro, false);
    }
    return;
  }
  // Without detalhe no dialog opens, as the summary already stands in the progress line.
  if (!resultado.detalhe.empty()) {
    vista->xAvisar("Sistemas", resultado.resumo + "\n\n" + resultado.detalhe, !resultado.ok);
  }
}

// First half of a deletion: fetches the candidates on the worker and hands them to
// xAoListaParaExcluir, which asks the user and starts the second half.
void ComplementoSistemas::xListarParaExcluir(const std::string& id, const std::string& sistema) {
  ConfiguracaoLocal* config = &sessao.xoConfig();
  const std::atomic<bool>* cancelar = sessao.xoTarefa().xoCancelar();
  const auto listar = servicos.listarParaExcluir;
  const Ficha ficha = vida.xoFicha();
  const bool iniciada = sessao.xoTarefa().xlIniciar([=, this] {
    ListaParaExcluir lista;
    lista.erro = xaErroServicoAusente();
    try {
      if (listar) lista = listar(id, sistema, *config, cancelar);
    } catch (const std::exception& e) {
      // Starts again from an empty list, so that the exception's error replaces the preset one.
      lista = ListaParaExcluir{};
      lista.erro = xaErroInesperado(e);
    }
    sessao.xPostar(
        ficha.xoGuardar([this, id, sistema, lista] { xAoListaParaExcluir(id, sistema, lista); }));
  });
  if (!iniciada) return;
  vista->xPulsarAndamento("Listando...");
  janela.xAtualizarStatus();
}

void ComplementoSistemas::xAoListaParaExcluir(const std::string& id, const std::string& sistema,
                                              const ListaParaExcluir& lista) {
  // The listing's task ends here, before the dialog, because the deletion is a task of its own and
  // needs the worker free.
  sessao.xoTarefa().xTerminar();
  if (sessao.xlEncerrando()) return;
  vista->xBarraAndamento(0);
  vista->xTextoAndamento("", CorTexto());
  janela.xAtualizarStatus();
  if (!lista.ok) {
    // A failed listing ends like a failed action, so its error is shown in the same place.
    xAoFimAcaoContratante(id, sistema, xoResultadoAcao(false, lista.erro, ""));
    return;
  }
  std::vector<std::string> escolhidos;
  if (!vista->xlEscolherParaExcluir(lista, escolhidos)) return;
  ConfiguracaoLocal* config = &sessao.xoConfig();
  const std::atomic<bool>* cancelar = sessao.xoTarefa().xoCancelar();
  const auto excluir = servicos.excluirSelecionados;
  // Deletes just what was ticked; escolhidos is copied into the task, as this function returns
  // before it runs.
  xRodarAcaoContratante(id, sistema,
                        [=] { return excluir(id, sistema, escolhidos, *config, cancelar); });
}

}  // namespace vantor
