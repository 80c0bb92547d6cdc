/*
 * Drives one chat session through two waits: aguardandoEco, from an item handed to the view until
 * its echo, an error, a lost connection or the deadline, and ocupado, from a transfer's start to
 * its result. Typed text goes from xlEnviar to xAguardarEco; xAoMensagem confirms it, and a
 * failure sends it back through xDevolverPendente. An upload needs both waits in turn, since
 * xAoFimEnvioAnexo then sends the citation as an item of its own. xEncerrarSessao resets both and
 * raises geracao, which makes late results of the old session fall away.
 */
#include "chat/ConversaChat.h"

#include <utility>

#include "base/Log.h"
#include "base/Validacao.h"

namespace vantor {

namespace {

bool xlDoCliente(const MensagemChat& item) { return !item.daAtendente && !item.doSistema; }

const char* const kSemConexao = "Sem conexão com o servidor: a mensagem não foi enviada.";

}  // namespace

ConversaChat::ConversaChat(VistaConversaChat& vista, Agenda& agenda, ConfigAnexosChat configAnexos,
                           FuncaoPostar postar)
    : vista(vista),
      agenda(agenda),
      configAnexos(std::move(configAnexos)),
      postar(std::move(postar)) {
  vista.xDefinirConversa(this);
}

ConversaChat::~ConversaChat() {
  // Once the session has ended nothing is scheduled, and the agenda is not
  // touched (it may be gone by then). The life's end waits for the cancelled
  // transfer and drops what is still queued or posted.
  xPararPrazoEco();
  cancelarTarefa->store(true);
  vida.xEncerrar();
}

void ConversaChat::xMostrarEstado() {
  vista.xMostrarEstado({chamadoId, nomeAtendente, conectado, aguardandoEco, ocupado});
}

void ConversaChat::xIniciarSessao(std::int64_t novoChamadoId, const std::string& nome) {
  // Ending first means a start over a running session inherits no history, wait or transfer;
  // conectado carries over, being set only by xDefinirConexao.
  xEncerrarSessao();
  chamadoId = novoChamadoId;
  nomeAtendente = nome;
  vista.xDefinirTitulo("Chat com " + nome);
  xMostrarEstado();
}

void ConversaChat::xEncerrarSessao() {
  // A transfer still running finishes unseen: its result carries the old
  // generation. The next one waits for it in the queue.
  cancelarTarefa->store(true);
  ++geracao;
  // Cleared here because the old transfer's end handler returns on the stale generation and would
  // leave it set.
  ocupado = false;
  historico = HistoricoChat();
  xPararPrazoEco();
  aguardandoEco = false;
  textoPendente.clear();
  chamadoId = 0;
  nomeAtendente.clear();
  vista.xAviso("", false);
  vista.xDefinirTitulo("Chat com a atendente");
  vista.xLimparSessao();
  xMostrarEstado();
}

void ConversaChat::xDefinirConexao(bool autenticado) {
  if (autenticado == conectado) return;
  conectado = autenticado;
  if (conectado) {
    if (!aguardandoEco) vista.xAviso("", false);
  } else if (aguardandoEco) {
    // The item may have arrived before the connection fell, so the notice only says it may not
    // have been sent, and the text goes back for the user to decide.
    xDevolverPendente("Sem conexão com o servidor: a mensagem pode não ter sido enviada.");
  } else {
    vista.xAviso("Sem conexão com o servidor. Aguarde a reconexão.", true);
  }
  xMostrarEstado();
}

void ConversaChat::xAoHistorico(const std::vector<MensagemChat>& lista) {
  if (chamadoId == 0) return;
  historico.xSubstituir(lista);
  vista.xMostrarHistorico(historico.xoItens());
}

void ConversaChat::xAoMensagem(const MensagemChat& item) {
  if (chamadoId == 0 || item.chamadoId != chamadoId) return;
  bool noFim = false;
  // A repeated id gives false, so nothing below confirms, shows or opens the same item twice.
  const bool novo = historico.xlAdicionar(item, &noFim);
  // Only a customer item that this delivery put into the history is the
  // echo: a copy of an older item says nothing about the text just sent.
  if (novo && xlDoCliente(item) && aguardandoEco) {
    aguardandoEco = false;
    xPararPrazoEco();
    textoPendente.clear();
    vista.xAviso("", false);
    xMostrarEstado();
  }
  if (!novo) return;
  // With ids 5 and 9 held, 12 is appended, while 7 belongs in the middle and needs the whole
  // history shown again.
  if (noFim) {
    vista.xAcrescentarNoFim(item);
  } else {
    vista.xMostrarHistorico(historico.xoItens());
  }
  if (item.daAtendente) {
    vista.xMostrarSemAtivar();
    if (item.temAnexo && item.anexo.imagem && postar) {
      const std::int64_t id = item.anexo.id;
      const std::uint32_t geracaoItem = geracao;
      // Runs after this delivery, when item may be gone, so only its id is captured; geracaoItem
      // drops the call if the session ended in between.
      postar(vida.xoFicha().xoGuardar([this, id, geracaoItem] {
        if (geracaoItem == geracao) vista.xAbrirImagemRecebida(id);
      }));
    }
  }
}

void ConversaChat::xTrocarAtendente(const std::string& nome) {
  if (chamadoId == 0 || nome == nomeAtendente) return;
  nomeAtendente = nome;
  vista.xDefinirTitulo("Chat com " + nome);
  xMostrarEstado();
  // The notice would overwrite the one of a send or transfer still under way.
  if (!aguardandoEco && !ocupado) {
    vista.xAviso("Atendimento transferido para " + nome + ".", false);
  }
  if (vista.xlVisivel()) vista.xMostrarSemAtivar();
}

void ConversaChat::xAoErroServidor(const std::string& texto) {
  // The error names no item, so during an echo wait it is taken as the answer to the item just
  // sent.
  if (aguardandoEco) {
    xDevolverPendente(texto);
  } else {
    vista.xAviso(texto, true);
  }
}

bool ConversaChat::xlEnviar(const std::string& digitado) {
  if (aguardandoEco || chamadoId == 0) return false;
  if (!conectado) {
    vista.xAviso(kSemConexao, true);
    return false;
  }
  const std::string texto = xaPrepararTextoChat(digitado);
  if (texto.empty()) {
    // An empty result alone does not tell why; the notice appears for 2001 typed characters, not
    // for 2000.
    if (xnCaracteresUtf8(digitado) > static_cast<unsigned>(kMaximoCaracteres)) {
      vista.xAviso(
          "Mensagem longa demais (máximo de " + std::to_string(kMaximoCaracteres) + " caracteres).",
          true);
    }
    return false;
  }
  if (!vista.xlEnviar(chamadoId, texto, 0)) {
    vista.xAviso(kSemConexao, true);
    return false;
  }
  // Keeps the text as typed, not the prepared one, so a failure gives back exactly what the user
  // wrote.
  xAguardarEco(digitado);
  return true;
}

void ConversaChat::xAguardarEco(const std::string& texto) {
  aguardandoEco = true;
  textoPendente = texto;
  vista.xAviso("Enviando...", false);
  xPararPrazoEco();
  // The callback holds a bare this, so the deadline must be cancelled before the object goes, as
  // the destructor does.
  prazoEco = agenda.xnDepois(prazoEcoMs, [this] {
    // The deadline has fired, so its id is forgotten before xDevolverPendente reaches
    // xPararPrazoEco, which would otherwise cancel a spent id.
    prazoEco = 0;
    xAoPrazoEco();
  });
  xMostrarEstado();
}

void ConversaChat::xPararPrazoEco() {
  if (prazoEco != 0) agenda.xCancelar(prazoEco);
  prazoEco = 0;
}

void ConversaChat::xAoPrazoEco() {
  if (!aguardandoEco) return;
  xLogAviso("chat: o servidor não confirmou a mensagem em " + std::to_string(prazoEcoMs / 1000) +
            " s");
  xDevolverPendente("O servidor não confirmou a mensagem. Tente enviar de novo.");
}

void ConversaChat::xDevolverPendente(const std::string& aviso) {
  aguardandoEco = false;
  xPararPrazoEco();
  // Empty for an attachment's citation, which has no typed text, so the input is left alone.
  if (!textoPendente.empty()) vista.xDevolverTexto(textoPendente);
  textoPendente.clear();
  vista.xAviso(aviso, true);
  xMostrarEstado();
}

std::string ConversaChat::xaMotivoSemAnexo() const {
  if (chamadoId == 0) return "O chat só funciona durante o atendimento.";
  if (!conectado) return "Sem conexão com o servidor: o anexo não foi enviado.";
  if (aguardandoEco || ocupado) return "Aguarde o envio em andamento terminar.";
  return "";
}

void ConversaChat::xIniciarTarefaAnexo(std::function<void()> trabalho) {
  // Set on the UI thread before queueing, so a second request is refused even while this task
  // still waits behind an old transfer.
  ocupado = true;
  xMostrarEstado();
  fila.xAdicionar(vida.xoFicha().xoTarefa(std::move(trabalho)));
}

ProgressoAnexo ConversaChat::xoProgresso(std::uint32_t geracaoTarefa) {
  // Runs on the transfer's thread, so it works on copies and touches this only inside the posted
  // call.
  return [this, geracaoTarefa, postar = postar, ficha = vida.xoFicha()](const std::string& texto) {
    postar(ficha.xoGuardar([this, geracaoTarefa, texto] { xAoProgressoAnexo(geracaoTarefa, texto); }));
  };
}

bool ConversaChat::xlEnviarAnexo(const std::string& nome, const std::string& tipo,
                                 std::shared_ptr<const std::string> bytes,
                                 const std::filesystem::path& caminho) {
  if (!xaMotivoSemAnexo().empty()) return false;
  vista.xAviso("Enviando anexo " + nome + "...", false);
  xLogInfo("chat: enviando anexo (chamado " + std::to_string(chamadoId) + ")");
  const std::uint32_t geracaoTarefa = geracao;
  cancelarTarefa = std::make_shared<std::atomic<bool>>(false);
  // The task touches no member: it works on copies, its cancel flag and
  // `postar`; what it posts runs on the UI thread, under the conversation's
  // life.
  xIniciarTarefaAnexo([this, geracaoTarefa, postar = postar, ficha = vida.xoFicha(),
                       progresso = xoProgresso(geracaoTarefa), config = configAnexos,
                       id = chamadoId, nome, tipo, bytes, caminho, cancelar = cancelarTarefa] {
    const ResultadoEnvioAnexo resultado =
        xoEnviarAnexo(config, id, nome, tipo, bytes, caminho, progresso, cancelar.get());
    postar(ficha.xoGuardar([this, geracaoTarefa, resultado] {
      xAoFimEnvioAnexo(geracaoTarefa, resultado.erro.empty(), resultado.erro, resultado.anexo);
    }));
  });
  return true;
}

void ConversaChat::xAoProgressoAnexo(std::uint32_t geracaoTarefa, const std::string& texto) {
  // Text arriving after the transfer's end must not cover its final notice.
  if (geracaoTarefa == geracao && ocupado) vista.xAviso(texto, false);
}

void ConversaChat::xAoFimEnvioAnexo(std::uint32_t geracaoTarefa, bool sucesso,
                                    const std::string& erro, const AnexoChat& anexo) {
  // ocupado is left alone here: it may already belong to a transfer of the new session.
  if (geracaoTarefa != geracao) return;
  ocupado = false;
  if (sucesso) {
    xLogInfo("chat: anexo " + std::to_string(anexo.id) + " enviado (" +
             std::to_string(anexo.tamanho) + " bytes)");
    // Goes as an empty text with the attachment's id; the call comes last so that nothing is sent
    // when an earlier condition fails.
    if (chamadoId != 0 && conectado && !aguardandoEco && vista.xlEnviar(chamadoId, "", anexo.id)) {
      xAguardarEco("");
      return;
    }
    vista.xAviso(
        "O anexo chegou ao servidor, mas não foi possível citá-lo no chat (sem conexão). "
        "Envie de novo.",
        true);
  } else {
    xLogAviso("chat: anexo não enviado: " + erro);
    vista.xAviso("O anexo não foi enviado: " + erro, true);
  }
  xMostrarEstado();
}

bool ConversaChat::xlBaixarAnexo(const AnexoChat& anexo, bool abrir,
                                 const std::filesystem::path& alvo) {
  // Needs neither the connection nor a free echo wait, unlike an upload, since it sends no chat
  // item.
  if (ocupado || chamadoId == 0) return false;
  const std::uint64_t limite = xnLimiteDownloadAnexo(configAnexos.limite, anexo.tamanho);
  vista.xAviso("Baixando " + anexo.nome + "...", false);
  const std::uint32_t geracaoTarefa = geracao;
  cancelarTarefa = std::make_shared<std::atomic<bool>>(false);
  xIniciarTarefaAnexo([this, geracaoTarefa, postar = postar, ficha = vida.xoFicha(),
                       progresso = xoProgresso(geracaoTarefa), config = configAnexos, anexo,
                       abrir, alvo, limite, cancelar = cancelarTarefa] {
    const ResultadoDownloadAnexo resultado =
        xoBaixarAnexo(config, anexo, abrir, alvo, limite, progresso, cancelar.get());
    postar(ficha.xoGuardar([this, geracaoTarefa, resultado] {
      xAoFimDownload(geracaoTarefa, resultado.sucesso, resultado.texto, resultado.caminho);
    }));
  });
  return true;
}

void ConversaChat::xAoFimDownload(std::uint32_t geracaoTarefa, bool sucesso,
                                  const std::string& texto, const std::filesystem::path& caminho) {
  if (geracaoTarefa != geracao) return;
  ocupado = false;
  xMostrarEstado();
  // Success with a path means a file to open; without one, texto is the confirmation to show.
  if (!sucesso) {
    xLogAviso("chat: anexo não baixado: " + texto);
    vista.xAviso(texto, true);
  } else if (!caminho.empty()) {
    vista.xAviso("", false);
    if (!vista.xlAbrirArquivo(caminho)) {
      vista.xAviso("Não há programa para abrir esta imagem; use Salvar...", true);
    }
  } else {
    vista.xAviso(texto, false);
  }
}

}  // namespace vantor
