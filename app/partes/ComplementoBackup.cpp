/*
 * Runs the backups asked for by the server or the customer, and keeps the windows where the
 * customer answers a support request for backups. An accepted gerarBackup becomes a TarefaBackup
 * on the session's task worker, whose progress and result come back to the UI thread as posted
 * calls. confirmarBackup instead opens a window, kept in pedidosBackup by lote, and only sends the
 * customer's answer; it starts no backup here. The end handler must run for the task to be marked
 * finished, and a new backup is refused until then.
 */
#include "app/partes/ComplementoBackup.h"

#include "app/partes/AnfitriaoComplementos.h"
#include "app/sessao/SessaoComplementos.h"
#include "backup/TextosPedidoBackup.h"
#include "base/Catalogo.h"
#include "base/Configuracao.h"
#include "base/Log.h"
#include "base/ThreadUi.h"
#include "contratante/ServicosVantor.h"
#include "servidor/Mensagens.h"

namespace vantor {

// The collector holds the bare pointer and doesn't own it: the platform must outlive every copy,
// including the one inside a running task.
ColetorBackup xoColetorBackupContratante(contratante::PlataformaContratante* plataforma) {
  return
      [plataforma](const std::string& sistema, const std::string& modalidade,
                   ConfiguracaoLocal& local, ColetaBackup& coleta, const ProgressoBackup& progresso,
                   const std::atomic<bool>* cancelar, std::string& erro) {
        return xlColetarBackupContratante(plataforma, sistema, modalidade, local, coleta, progresso,
                                          cancelar, erro);
      };
}

// Inside the initialisers' parentheses the names are the parameters, not the fields they share a
// name with. An empty `executar` argument therefore selects xoExecutarTarefaBackup.
ComplementoBackup::ComplementoBackup(SessaoComplementos& sessaoSuporte,
                                     AnfitriaoComplementos& anfitriao,
                                     std::unique_ptr<VistaBackup> vistaBackup,
                                     ColetorBackup coletor, TemposBackup tempos,
                                     ExecutarBackup executar)
    : sessao(sessaoSuporte),
      janela(anfitriao),
      vista(std::move(vistaBackup)),
      coletor(std::move(coletor)),
      tempos(tempos),
      executar(executar ? std::move(executar) : ExecutarBackup(xoExecutarTarefaBackup)) {
  xRegistrarMensagens();
}

void ComplementoBackup::xRegistrarMensagens() {
  RoteadorMensagens& roteador = sessao.xoRoteador();
  roteador.xRegistrar(TipoMensagem::gerarBackup, [this](const MensagemServidor& msg) {
    xAoGerarBackup(msg);
    janela.xAtualizarStatus();
  });
  roteador.xRegistrar(TipoMensagem::confirmarBackup, [this](const MensagemServidor& msg) {
    xAoConfirmarBackup(msg);
    janela.xAtualizarStatus();
  });
  roteador.xRegistrar(TipoMensagem::confirmacaoBackupEncerrada,
                      [this](const MensagemServidor& msg) {
                        xLogInfo("pedido de backup " + std::to_string(msg.lote) +
                                 " encerrado pelo servidor: " + msg.motivo);
                        xEncerrarPedidoBackup(msg.lote);
                        janela.xAtualizarStatus();
                      });
}

// Both refusals are answered under the request's pedidoId, so the server knows why nothing starts.
// The busy test comes first and is repeated in xIniciarBackup, which returns without a message.
void ComplementoBackup::xAoGerarBackup(const MensagemServidor& msg) {
  if (sessao.xoTarefa().xlEmAndamento()) {
    sessao.xlEnviar(
        xaMsgErroBackup(msg.pedidoId, "já existe um backup em andamento neste computador"));
  } else if (!sessao.xoConfig().xoCatalogo().xlSistemaNoCliente(sessao.xoSistemasCliente(),
                                                                msg.sistema)) {
    sessao.xlEnviar(xaMsgErroBackup(
        msg.pedidoId, "o " + sessao.xoConfig().xoCatalogo().xaNomeSistema(msg.sistema) +
                          " não está instalado neste computador (cadastro do cliente)"));
  } else {
    xIniciarBackup(msg.pedidoId, msg.sistema, msg.modalidade);
  }
}

// The life ends first, so that calls the worker has already posted, or posts later, no longer
// reach this part. The windows close next because their answer callback holds `this`.
ComplementoBackup::~ComplementoBackup() {
  vida.xEncerrar();
  xFecharPedidosBackup();
}

// A window that has closed can still have its entry in the map, so finding the lote isn't enough:
// a closed one counts as none.
VisaoPedidoBackup* ComplementoBackup::xoJanelaPedido(std::int64_t lote) const {
  const auto it = pedidosBackup.find(lote);
  return it == pedidosBackup.end() || !it->second->xlAberta() ? nullptr : it->second.get();
}

void ComplementoBackup::xAoConfirmarBackup(const MensagemServidor& msg) {
  if (sessao.xlEncerrando()) return;
  // A repeated request for a lote still on screen opens no second window, and its new items and
  // time limit are not used.
  if (VisaoPedidoBackup* aberta = xoJanelaPedido(msg.lote)) {
    aberta->xChamarAtencao();
    return;
  }
  std::string nomes;
  for (const ItemPedidoBackup& item : msg.itens) {
    if (!nomes.empty()) nomes += ", ";
    nomes += xaNomeItemBackup(item, sessao.xoConfig().xoCatalogo());
  }
  xLogInfo("o suporte (" + msg.atendenteNome + ") pediu backup: " + nomes + " (lote " +
           std::to_string(msg.lote) + ")");
  // If the lote has an entry whose window is already closed, this assignment replaces it.
  pedidosBackup[msg.lote] = vista->xoAbrirPedido(
      msg.lote, msg.atendenteNome, msg.itens, msg.segundos,
      [this](std::int64_t lote, bool autorizado) { return xlResponder(lote, autorizado); });
}

// The result goes back to the window: false means the answer was not sent, be it for a closing
// session, a text that could not be built or a failed send.
bool ComplementoBackup::xlResponder(std::int64_t lote, bool autorizado) {
  if (sessao.xlEncerrando()) return false;
  const std::string texto = xaMsgRespostaBackup(lote, autorizado);
  if (texto.empty()) return false;
  return sessao.xlEnviar(texto);
}

void ComplementoBackup::xEncerrarPedidoBackup(std::int64_t lote) {
  const auto it = pedidosBackup.find(lote);
  if (it == pedidosBackup.end()) return;
  it->second->xEncerrar();
  pedidosBackup.erase(it);
}

// Testing for an empty map would not do, since closed windows may still be listed.
bool ComplementoBackup::xlPedidoBackupAberto() {
  for (const auto& [lote, pedido] : pedidosBackup) {
    if (pedido->xlAberta()) return true;
  }
  return false;
}

void ComplementoBackup::xFecharPedidosBackup() {
  for (auto& [lote, pedido] : pedidosBackup) pedido->xEncerrar();
  pedidosBackup.clear();
}

// Gathers on the UI thread what the worker needs, then starts it. A pedidoId of 0 marks a backup
// the customer asked for; the server's requests carry their own number.
void ComplementoBackup::xIniciarBackup(std::int64_t pedidoId, const std::string& sistema,
                                       const std::string& modalidade) {
  xExigirThreadUi("ComplementoBackup::xIniciarBackup");
  const Catalogo& catalogo = sessao.xoConfig().xoCatalogo();
  if (!catalogo.xlSistemaValido(sistema) || !catalogo.xlModalidadeValida(sistema, modalidade) ||
      sessao.xoTarefa().xlEmAndamento()) {
    return;
  }
  TarefaBackup tarefa;
  tarefa.fabrica = sessao.xoFabrica();
  // A pointer into the session, unlike the copied token and collector: the configuration must stay
  // alive until the worker ends.
  tarefa.configuracao = &sessao.xoConfig();
  tarefa.pastaTemporaria = sessao.xoPastaTemporaria();
  tarefa.coletor = coletor;
  tarefa.pedido = PedidoBackup{pedidoId, sistema, modalidade};
  tarefa.token = sessao.xoConfig().xoDadosAtivacao().token;
  // The worker reaches the session, never this part, but through what it
  // posts under the part's life.
  SessaoComplementos* alvo = &sessao;
  const Ficha ficha = vida.xoFicha();
  // Not guarded by the part's token, since it touches the session alone.
  tarefa.enviar = [alvo](const std::string& texto) { return alvo->xlEnviar(texto); };
  tarefa.aoProgresso = [this, alvo, ficha](int percentual, const std::string& etapa) {
    alvo->xPostar(
        ficha.xoGuardar([this, percentual, etapa] { xAoProgressoBackup(percentual, etapa); }));
  };
  tarefa.cancelar = sessao.xoTarefa().xoCancelar();
  tarefa.tempos = tempos;
  const bool pedidoDoCliente = pedidoId == 0;
  // The worker gets its own copies of the task and of `executar`, so it reads no field of this
  // part; the clock is a reference into the session. `this` is only carried along, to be used
  // inside the guarded call.
  const bool iniciada = sessao.xoTarefa().xlIniciar(
      [this, alvo, ficha, tarefa, pedidoDoCliente, executar = executar,
       &relogio = sessao.xoRelogio()] {
        const ResultadoBackup resultado = executar(tarefa, relogio);
        alvo->xPostar(ficha.xoGuardar(
            [this, resultado, pedidoDoCliente] { xAoFimBackup(resultado, pedidoDoCliente); }));
      });
  // When the worker refuses the task, the progress box stays as it was. Setting the box up after
  // the start is no race: progress arrives by posted calls, handled on this same thread once this
  // method has returned.
  if (!iniciada) return;
  vista->xMostrarAndamento();
  vista->xBarraAndamento(0);
  std::string texto = "Preparando backup do " + catalogo.xaNomeSistema(sistema);
  if (!modalidade.empty()) texto += " (" + catalogo.xaRotuloModalidade(sistema, modalidade) + ")";
  vista->xTextoAndamento(texto + "...", CorTexto());
  janela.xAtualizarStatus();
}

void ComplementoBackup::xAoProgressoBackup(int percentual, const std::string& etapa) {
  if (sessao.xlEncerrando()) return;
  vista->xProgressoAndamento(percentual, etapa);
}

void ComplementoBackup::xAoFimBackup(const ResultadoBackup& resultado, bool pedidoDoCliente) {
  // Comes before the closing test, so the task is marked finished even when nothing more is shown.
  sessao.xoTarefa().xTerminar();
  if (sessao.xlEncerrando()) return;
  vista->xAtualizarSituacao();
  std::string caixa;
  // The strongest outcome is tested first: a checked backup needs no box, one sent but not checked
  // asks the customer to confirm with support, and the rest count as not sent.
  if (resultado.conferido) {
    vista->xBarraAndamento(100);
    vista->xTextoAndamento(resultado.mensagem, kCorSucesso);
  } else if (resultado.enviado) {
    vista->xTextoAndamento(resultado.mensagem + ". Confirme com o suporte se o backup chegou.",
                           kCorAlerta);
    caixa = resultado.mensagem + ".\n\nConfirme com o suporte se o backup foi recebido.";
  } else {
    vista->xTextoAndamento("Backup não enviado: " + resultado.mensagem, kCorFalha);
    caixa = "O backup não foi enviado:\n\n" + resultado.mensagem;
  }
  // The box interrupts only for the customer's own backup outside a call. For example, a failure
  // with pedidoId 0 and no call in service opens it, while the same failure with pedidoId 57
  // leaves just the text in the progress box.
  if (!caixa.empty() && pedidoDoCliente &&
      sessao.xoChamado().estado != EstadoChamado::EmAtendimento) {
    vista->xAvisar("Backup", caixa, true);
  }
  janela.xAtualizarStatus();
}

}  // namespace vantor
