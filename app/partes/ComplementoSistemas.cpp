/*
 * Fills the systems page from the catalogue and keeps it matched to the customer's list sent by
 * the server, which is stored first and then leads to a rebuild of the tabs. A rebuild waits until
 * the workers are idle, so it stays pending and is tried again on the ticks. The opening actions
 * run on a worker sequence and post each result back to the UI thread, where it is kept as a
 * report and sent once a call is in service. Tokens of the part's life wrap the queued work and
 * the posted calls, so cancelling that life stops them.
 */
#include "app/partes/ComplementoSistemas.h"

#include "app/partes/AnfitriaoComplementos.h"
#include "app/sessao/SessaoComplementos.h"
#include "base/Catalogo.h"
#include "base/Log.h"
#include "contratante/BackupsAntigos.h"
#include "contratante/ServicosVantor.h"
#include "servidor/Mensagens.h"

namespace vantor {

// The same text xaErroInesperado gives for a std::bad_function_call under libstdc++, so a service
// that was not given reads like a call on an empty function.
std::string xaErroServicoAusente() { return "erro inesperado: bad_function_call"; }

std::string xaErroInesperado(const std::exception& e) {
  return std::string("erro inesperado: ") + e.what();
}

// Each service copies the plain pointer and owns nothing, so the platform must outlive the
// returned services.
ServicosSistemas xoServicosSistemas(contratante::PlataformaContratante* plataforma) {
  ServicosSistemas s;
  s.executarAcao = [plataforma](const std::string& id, const std::string& sistema,
                                const std::string& parametro, ConfiguracaoLocal& local,
                                const std::atomic<bool>* cancelar) {
    return xoExecutarAcaoContratante(plataforma, id, sistema, parametro, local, cancelar);
  };
  s.listarParaExcluir = [plataforma](const std::string& id, const std::string& sistema,
                                     ConfiguracaoLocal& local, const std::atomic<bool>* cancelar) {
    return xoListarParaExcluir(plataforma, id, sistema, local, cancelar);
  };
  s.excluirSelecionados = [plataforma](const std::string& id, const std::string& sistema,
                                       const std::vector<std::string>& escolhidos,
                                       ConfiguracaoLocal& local,
                                       const std::atomic<bool>* cancelar) {
    return xoExcluirSelecionados(plataforma, id, sistema, escolhidos, local, cancelar);
  };
  s.prepararVersao = [plataforma](const std::string& acao, const std::string& componente,
                                  ConfiguracaoLocal& local, const ConfigFabrica& fabrica,
                                  const std::atomic<bool>* cancelar) {
    return xoPrepararVersao(plataforma, acao, componente, local, fabrica, cancelar);
  };
  s.executarVersao = [plataforma](const std::string& acao, const std::string& componente,
                                  const PreparoVersao& preparo, ConfiguracaoLocal& local,
                                  const ConfigFabrica& fabrica,
                                  const std::function<void(int, const std::string&)>& progresso,
                                  const std::atomic<bool>* cancelar) {
    return xoExecutarVersao(plataforma, acao, componente, preparo, local, fabrica, progresso,
                            cancelar);
  };
  return s;
}

ComplementoSistemas::ComplementoSistemas(SessaoComplementos& sessaoSuporte,
                                         AnfitriaoComplementos& anfitriao,
                                         std::unique_ptr<VistaSistemas> vista_,
                                         ServicosSistemas servicos, IniciarBackup iniciarBackup)
    : sessao(sessaoSuporte),
      janela(anfitriao),
      vista(std::move(vista_)),
      servicos(std::move(servicos)),
      iniciarBackup(std::move(iniciarBackup)) {
  RoteadorMensagens& roteador = sessao.xoRoteador();
  roteador.xRegistrar(TipoMensagem::sistemasCliente, [this](const MensagemServidor& msg) {
    xAoSistemasCliente(msg);
    janela.xAtualizarStatus();
  });
  roteador.xRegistrar(TipoMensagem::atualizarVersao, [this](const MensagemServidor& msg) {
    xAoPedidoVersao(msg.chamadoId, msg.pedidoId, msg.sistema, msg.acao);
    janela.xAtualizarStatus();
  });
  // Without a page the handlers above stay registered, so the customer's list is still taken and
  // stored.
  if (!vista->xlExiste()) return;
  std::vector<VistaSistemas::Botao> gerais;
  for (const AcaoContratante& acao : xoAcoesContratante(sessao.xoConfig().xoCatalogo())) {
    // Actions tied to a system go to that system's tab instead.
    if (!acao.sistema.empty() || acao.oculta) continue;
    gerais.push_back(xoBotaoAcao(acao));
  }
  vista->xMontarAcoesGerais(std::move(gerais));
  // The systems' tabs come from the window's rebuild (xMontarAbasDosSistemas),
  // which the composition root runs once the parts exist.
  vista->xAtualizarSituacao();
  // Does nothing while the customer has no systems; xAplicarSistemasCliente tries again after a
  // rebuild.
  xIniciarAcoesAoAbrir();
  xAtualizarSistemas();
}

ComplementoSistemas::~ComplementoSistemas() { vida.xEncerrar(); }

// Cancelling comes before waiting: the opening worker then stops before its next action, and the
// wait does not last for the whole list.
void ComplementoSistemas::xFinalizar(EtapaFinal etapa) {
  if (etapa != EtapaFinal::trabalhadores) return;
  vida.xCancelar();
  vida.xEsperar();
}

// The click takes its own copy of the action, because the list the action came from is a local of
// the caller and is gone by then.
VistaSistemas::Botao ComplementoSistemas::xoBotaoAcao(const AcaoContratante& acao) {
  return {acao.titulo, acao.descricao, [this, acao] {
            // After the click's own handling: the action may rebuild the pages.
            sessao.xPostar(vida.xoFicha().xoGuardar([this, acao] {
              xAoAcaoContratante(acao.id, acao.sistema, acao.pedePasta, "", acao.abreListaExcluir);
            }));
          }};
}

bool ComplementoSistemas::xlMontarAbasDosSistemas() {
  // No page (an empty catalogue): nothing to build.
  if (!vista->xlExiste()) return false;
  const Catalogo& catalogo = sessao.xoConfig().xoCatalogo();
  const std::vector<AcaoContratante> acoes = xoAcoesContratante(catalogo);
  std::vector<VistaSistemas::AbaSistema> abas;
  for (const SistemaContratante& sistema :
       catalogo.xoSistemasDoCliente(sessao.xoSistemasCliente())) {
    VistaSistemas::AbaSistema aba;
    aba.nome = sistema.nome;
    // The helper works by reference and is used only inside this loop turn, while the click it
    // creates runs much later and so holds copies of the id and the modality.
    const auto botaoBackup = [&](const std::string& rotulo, const std::string& descricao,
                                 const std::string& modalidade) {
      const std::string id = sistema.id;
      aba.backup.push_back({rotulo, descricao, [this, id, modalidade] {
                              // A backup the user starts: the server gives its request id.
                              if (!sessao.xoTarefa().xlEmAndamento() && iniciarBackup) {
                                iniciarBackup(id, modalidade);
                              }
                            }});
    };
    // A system with no modalities still gets one button, which asks for a backup with an empty
    // modality.
    if (sistema.modalidades.empty()) {
      botaoBackup("Enviar backup do " + sistema.nome, "", "");
    }
    for (const ModalidadeBackup& modalidade : sistema.modalidades) {
      // The catalogue's title wins. Without one the label is composed: system "X" with modality
      // "Y" gives "Enviar backup do X: Y".
      const auto [titulo, descricao] = xoTextoModalidade(catalogo, sistema.id, modalidade.id);
      botaoBackup(
          titulo.empty() ? "Enviar backup do " + sistema.nome + ": " + modalidade.rotulo : titulo,
          descricao, modalidade.id);
    }
    for (const AcaoContratante& acao : acoes) {
      if (acao.sistema == sistema.id && !acao.oculta) aba.ferramentas.push_back(xoBotaoAcao(acao));
    }
    abas.push_back(std::move(aba));
  }
  // Remembered because xAplicarSistemasCliente reaches this method through the window and reads
  // the outcome afterwards.
  abasNoNotebook = vista->xlMontarAbas(std::move(abas));
  return abasNoNotebook;
}

void ComplementoSistemas::xAtualizarSistemas() {
  vista->xHabilitarBotoes(!sessao.xoTarefa().xlEmAndamento() && !sessao.xlEncerrando());
}

void ComplementoSistemas::xAoSistemasCliente(const MensagemServidor& msg) {
  SistemasCliente novo;
  novo.restrito = msg.temSistemas;
  novo.ids = msg.sistemas;
  const SistemasCliente atual = sessao.xoSistemasCliente();
  // The flag is compared beside the ids, so a restricted empty list differs from an unrestricted
  // one. An unchanged list stops here and costs no write and no rebuild.
  if (atual.restrito == novo.restrito && atual.ids == novo.ids) return;
  xLogInfo("sistemas deste computador (cadastro do cliente): " + xaTextoSistemasCliente(novo));
  // The session gets the new list before it is stored, so a failed write loses only the stored
  // copy and the tabs still follow the server.
  sessao.xDefinirSistemasCliente(novo);
  std::string erro;
  if (!sessao.xoConfig().xlGravarSistemasCliente(novo, erro)) {
    xLogAviso("sistemas do cliente não gravados no suporte.ini: " + erro);
  }
  remontagemPendente = true;
  xAplicarSistemasCliente();
}

void ComplementoSistemas::xAplicarSistemasCliente() {
  // Called by every tick too: only a pending rebuild is done there.
  if (!remontagemPendente) return;
  if (sessao.xlEncerrando() || !vista->xlExiste()) return;
  // Returning here leaves the rebuild pending. The tabs are not replaced under a running task or
  // under the opening actions.
  if (sessao.xoTarefa().xlEmAndamento() || sessao.xoTarefa().xlOcupada() || vida.xlOcupada()) {
    return;
  }
  // Cleared first, so that a tick arriving during the rebuild does not start a second one.
  remontagemPendente = false;
  janela.xMontarAbasDosSistemas();
  janela.xAtualizarStatus();
  if (abasNoNotebook) xIniciarAcoesAoAbrir();
}

void ComplementoSistemas::xIniciarAcoesAoAbrir() {
  if (acoesAoAbrirIniciadas ||
      sessao.xoConfig().xoCatalogo().xoSistemasDoCliente(sessao.xoSistemasCliente()).empty()) {
    return;
  }
  // Set only once the customer has systems, so an early call with none does not use up the single
  // run. A catalogue with no opening actions also counts as done.
  acoesAoAbrirIniciadas = true;
  std::vector<AcaoContratante> lista;
  for (const AcaoContratante& acao : xoAcoesContratante(sessao.xoConfig().xoCatalogo())) {
    // An action that asks for a folder needs the user and cannot run by itself. Hidden actions do
    // run here, though they get no button.
    if (acao.rodarAoAbrir && !acao.pedePasta) lista.push_back(acao);
  }
  if (lista.empty() || !vista->xlExiste()) return;
  vista->xLinhaConferencias("Conferindo...", kCorDiscreta);
  ConfiguracaoLocal* config = &sessao.xoConfig();
  const Ficha ficha = vida.xoFicha();
  // The worker takes copies of the list and the token. It leaves the view alone, which belongs to
  // the UI thread.
  sessao.xoSequencias().conferencias.xAdicionar(ficha.xoTarefa([this, ficha, lista, config] {
    for (const AcaoContratante& acao : lista) {
      if (ficha.xlCancelada()) break;
      // Starts as a failure, which stands if the service is absent. An exception becomes that
      // action's failed result, and the next action still runs.
      ResultadoAcaoContratante resultado = xoResultadoAcao(false, xaErroServicoAusente(), "");
      try {
        if (servicos.executarAcao) {
          resultado =
              servicos.executarAcao(acao.id, acao.sistema, "", *config, ficha.xoCancelar());
        }
      } catch (const std::exception& e) {
        resultado = xoResultadoAcao(false, xaErroInesperado(e), "");
      }
      xLogInfo("ao abrir, " + acao.id + ": " + (resultado.ok ? "ok" : "problema") + " - " +
               resultado.resumo);
      // If the cancellation comes during the second of three actions, the second is logged but not
      // posted, and the check at the top of the loop keeps the third from starting.
      if (ficha.xlCancelada()) continue;
      sessao.xPostar(ficha.xoGuardar(
          [this, acao, resultado] { xAoResultadoAoAbrir(acao, resultado); }));
    }
  }));
}

void ComplementoSistemas::xAoResultadoAoAbrir(const AcaoContratante& acao,
                                              const ResultadoAcaoContratante& resultado) {
  if (sessao.xlEncerrando() || !vista->xlExiste()) return;
  // Kept before any question is asked, so the report does not depend on the user's answer.
  xGuardarParaAtendente(resultado, acao.id);
  vista->xAtualizarSituacao();
  // No follow-up is offered while a task runs, since xAoAcaoContratante would ignore it.
  if (resultado.acaoSeguinte.empty() || sessao.xoTarefa().xlEmAndamento()) return;
  const std::string detalhe =
      resultado.detalhe.empty() ? resultado.resumo : resultado.resumo + "\n\n" + resultado.detalhe;
  if (vista->xlPerguntar(resultado.pergunta, detalhe, "Sim", "Não", false)) {
    // The follow-up carries the parameter the result supplied, with no system and no folder
    // request.
    xAoAcaoContratante(resultado.acaoSeguinte, "", false, resultado.parametro, false);
  }
}

// A result that xlGuardar does not keep changes neither the line nor what the attendant gets.
void ComplementoSistemas::xGuardarParaAtendente(const ResultadoAcaoContratante& resultado,
                                                const std::string& tituloPadrao) {
  if (!conferencias.xlGuardar(resultado, tituloPadrao)) return;
  xAtualizarLinhaConferencias();
  xEnviarParaAtendente();
}

void ComplementoSistemas::xAtualizarLinhaConferencias() {
  if (sessao.xlEncerrando() || !vista->xlExiste() || conferencias.xlVazia()) return;
  // One failed check is enough to give the whole line the failure colour.
  vista->xLinhaConferencias(conferencias.xaLinha(),
                            conferencias.xlTodasOk() ? kCorSucesso : kCorFalha);
}

// Called both when a report is kept and while a call is in service, so reports made before the
// call go out later. Outside an authenticated, attended call it leaves them as they are.
void ComplementoSistemas::xEnviarParaAtendente() {
  if (sessao.xlEncerrando() || sessao.xoEstadoWs() != EstadoWs::autenticado ||
      sessao.xoChamado().estado != EstadoChamado::EmAtendimento) {
    return;
  }
  const std::int64_t chamadoId = sessao.xoChamado().chamadoId;
  for (const auto& [titulo, r] : conferencias.xoPendentes(chamadoId)) {
    // The action results carry no separate full report: "reservado" is empty.
    const std::string texto =
        xaMsgResultadoConferencia(chamadoId, r.tituloRelatorio, r.ok, r.resumo, r.detalhe, "");
    // A report that could not be built or sent is left unmarked, and the loop goes on with the
    // others.
    if (texto.empty() || !sessao.xlEnviar(texto)) continue;
    // Marked under this call's id, the same id the pending reports are asked for, and only after
    // the send succeeded.
    conferencias.xMarcarEnviada(titulo, chamadoId);
    xLogInfo("resultado da conferência \"" + titulo + "\" enviado à atendente do chamado " +
             std::to_string(chamadoId));
  }
}

}  // namespace vantor
