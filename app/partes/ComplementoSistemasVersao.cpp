// Support's requests to update a component of the maker's systems or roll it
// back: the checks, the preparation on the task worker, the customer's
// authorisation, the run with its progress, and every step reported to the
// attendant as "andamentoAtualizacao".

#include <chrono>

#include "app/partes/AnfitriaoComplementos.h"
#include "app/partes/ComplementoSistemas.h"
#include "app/sessao/SessaoComplementos.h"
#include "base/Catalogo.h"
#include "base/Log.h"
#include "contratante/ServicosVantor.h"
#include "servidor/Mensagens.h"

namespace vantor {

namespace {

using EnviarAndamento =
    std::function<void(const std::string& etapa, int percentual, const std::string& mensagem)>;

}  // namespace

// Limits the progress reports: one passes if the percentage changed and at least 700 ms went by
// since the last that passed. After 10% at 1000 ms, 11% at 1500 is refused and 12% at 1700 passes.
// A refusal leaves both fields alone, so the wait counts from the last accepted report and can't
// be pushed back by frequent calls.
bool LimiteAndamentoVersao::xlEnviar(int percentual, std::int64_t agoraMs) {
  if (percentual == ultimoPercentual || agoraMs - ultimoEnvio < 700) return false;
  ultimoPercentual = percentual;
  ultimoEnvio = agoraMs;
  return true;
}

// First stage of a version request: checks that it can be served now, then prepares it on the
// worker and goes on in xAoPreparoVersao. A failed check is answered with the "erro" step and its
// reason, so the attendant isn't left waiting.
void ComplementoSistemas::xAoPedidoVersao(std::int64_t chamadoId, std::int64_t pedidoId,
                                          const std::string& sistema, const std::string& acao) {
  SessaoComplementos* daSessao = &sessao;
  // Holds the session and copies of the request but not the part, because the worker calls it too
  // while the version change runs.
  const EnviarAndamento enviarAndamento = [daSessao, chamadoId, pedidoId, sistema, acao](
                                              const std::string& etapa, int percentual,
                                              const std::string& mensagem) {
    daSessao->xlEnviar(
        xaMsgAndamentoAtualizacao(chamadoId, pedidoId, sistema, acao, etapa, percentual, mensagem));
  };
  const std::string nome = xaNomeComponenteVersao(sistema);
  // The request must name the very call in service; one for an earlier call is refused.
  if (sessao.xlEncerrando() || sessao.xoChamado().estado != EstadoChamado::EmAtendimento ||
      sessao.xoChamado().chamadoId != chamadoId) {
    enviarAndamento("erro", 0, "o cliente não está neste atendimento");
    return;
  }
  if (sessao.xoTarefa().xlEmAndamento()) {
    enviarAndamento("erro", 0, "o cliente já está com um backup ou outro serviço em andamento");
    return;
  }
  if (sessao.xoConfig().xoCatalogo().xoSistemasDoCliente(sessao.xoSistemasCliente()).empty()) {
    enviarAndamento("erro", 0,
                    "este computador usa o sistema pela web (cadastro do cliente): não há "
                    "versão para atualizar");
    return;
  }
  xLogInfo("versão: a atendente pediu para " + acao + " o " + sistema + " (pedido " +
           std::to_string(pedidoId) + ")");
  ConfiguracaoLocal* config = &sessao.xoConfig();
  const ConfigFabrica fabrica = sessao.xoFabrica();
  const std::atomic<bool>* cancelar = sessao.xoTarefa().xoCancelar();
  const auto preparar = servicos.prepararVersao;
  const Ficha ficha = vida.xoFicha();
  // Everything the preparation needs is copied in, except the configuration and the cancel flag,
  // which stay with the session and are reached by pointer.
  const bool iniciada = sessao.xoTarefa().xlIniciar([=, this] {
    PreparoVersao preparo;
    preparo.erro = xaErroServicoAusente();
    try {
      if (preparar) preparo = preparar(acao, sistema, *config, fabrica, cancelar);
    } catch (const std::exception& e) {
      preparo = PreparoVersao{};
      preparo.erro = xaErroInesperado(e);
    }
    sessao.xPostar(ficha.xoGuardar(
        [=, this] { xAoPreparoVersao(acao, sistema, nome, enviarAndamento, preparo); }));
  });
  if (!iniciada) return;
  // Only "voltar" is worded as a rollback; any other acao reads as an update.
  vista->xPulsarAndamento("Preparando a " +
                          std::string(acao == "voltar" ? "volta da versão" : "atualização") +
                          " do " + nome + "...");
  janela.xAtualizarStatus();
}

// Second stage, after the preparation: a failure goes to both the attendant and the customer;
// otherwise the customer is asked, and the change runs only if authorised.
void ComplementoSistemas::xAoPreparoVersao(const std::string& acao, const std::string& sistema,
                                           const std::string& /*nome*/,
                                           const EnviarAndamento& enviarAndamento,
                                           const PreparoVersao& preparo) {
  sessao.xoTarefa().xTerminar();
  if (sessao.xlEncerrando()) return;
  if (!preparo.ok) {
    enviarAndamento("erro", 0, preparo.erro);
    // The common end shows the error to the customer; it ends the task once more, though that was
    // done above.
    xAoFimAcaoContratante("versao", sistema, xoResultadoAcao(false, preparo.erro, ""));
    return;
  }
  // Sent before the question, since xlPerguntar doesn't return until the customer answers.
  enviarAndamento("aguardando", 0, "aguardando o cliente autorizar");
  vista->xBarraAndamento(0);
  vista->xTextoAndamento("Aguardando a sua autorização...", CorTexto());
  vista->xPedirAtencao();

  // The worker is reserved while the question is open and released right after the answer, as the
  // run below has to start a task of its own.
  sessao.xoTarefa().xReservar(true);
  const bool autorizado =
      vista->xlPerguntar(preparo.titulo, preparo.pergunta, "Autorizar", "Recusar", true);
  sessao.xoTarefa().xTerminar();
  // The shut-down may have begun while the question was open; the answer is then dropped.
  if (sessao.xlEncerrando()) return;
  if (!autorizado) {
    xLogInfo("versão: o cliente recusou (" + acao + " " + sistema + ")");
    enviarAndamento("recusado", 0, "o cliente não autorizou");
    vista->xTextoAndamento("Você não autorizou.", CorTexto());
    janela.xAtualizarStatus();
    return;
  }
  xLogInfo("versão: o cliente autorizou (" + acao + " " + sistema + ")");
  enviarAndamento("andamento", 0, "o cliente autorizou");

  ConfiguracaoLocal* config = &sessao.xoConfig();
  const ConfigFabrica fabrica = sessao.xoFabrica();
  const std::atomic<bool>* cancelar = sessao.xoTarefa().xoCancelar();
  const auto executar = servicos.executarVersao;
  SessaoComplementos* j = &sessao;
  Relogio& relogio = sessao.xoRelogio();
  const Ficha ficha = vida.xoFicha();
  // This body runs on the worker. The clock is captured by reference and belongs to the session;
  // the part's token is copied for the progress calls posted from here.
  xRodarAcaoContratante("versao", sistema, [=, this, &relogio] {
    LimiteAndamentoVersao limite(relogio.xnAgoraMs());
    // Progress goes two ways: each call is posted to the window, while the attendant gets those
    // that limite lets through. It refers to locals of this body, so executar must not keep it
    // after returning.
    const std::function<void(int, const std::string&)> progresso = [&](int percentual,
                                                                       const std::string& texto) {
      j->xPostar(ficha.xoGuardar([this, j, percentual, texto] {
        if (!j->xlEncerrando()) vista->xProgressoAndamento(percentual, texto);
      }));
      if (limite.xlEnviar(percentual, relogio.xnAgoraMs())) {
        enviarAndamento("andamento", percentual, texto);
      }
    };
    ResultadoAcaoContratante r = xoResultadoAcao(false, xaErroServicoAusente(), "");
    // Exceptions are caught here and not left to xRodarAcaoContratante, because the attendant must
    // get the "erro" step as well.
    try {
      if (executar) r = executar(acao, sistema, preparo, *config, fabrica, progresso, cancelar);
    } catch (const std::exception& e) {
      r = xoResultadoAcao(false, xaErroInesperado(e), "");
    }
    if (r.ok) {
      // The final step bypasses the limiter, which could drop it for coming too soon after the
      // last report.
      enviarAndamento("concluido", 100, r.resumo);
      r.detalhe = "O suporte pode voltar para a versão anterior hoje, se precisar.";
    } else {
      enviarAndamento("erro", 0, r.resumo);
      // A single blank makes detalhe non-empty, which is what leads xAoFimAcaoContratante to open
      // its notice; a failure with no detail is thus still put before the customer.
      if (r.detalhe.empty()) r.detalhe = ' ';
    }
    return r;
  });
}

}  // namespace vantor
