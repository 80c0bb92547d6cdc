/*
 * Keeps one chat conversation in step with the support call: server messages, session changes and
 * the view's callbacks meet here, and xSincronizarChat decides from the call's state whether the
 * conversation opens, moves to another call or ends. Chat items and histories reach the
 * conversation only while the view is open and their call id matches. Outgoing text passes
 * xlEnviarChat, which checks the connection and the call again before sending. A history that
 * comes ahead of its session waits in two fields until a later synchronisation hands it over or
 * drops it.
 */
#include "app/partes/ComplementoChat.h"

#include "app/partes/AnfitriaoComplementos.h"
#include "app/sessao/SessaoComplementos.h"
#include "base/Configuracao.h"
#include "base/Fabrica.h"
#include "base/Log.h"
#include "base/ThreadUi.h"
#include "base/Validacao.h"
#include "servidor/Mensagens.h"

namespace vantor {

namespace {

// In bytes: 20 * 1024 * 1024 = 20971520.
constexpr std::int64_t kLimiteAnexo = 20971520;

}  // namespace

ConfigAnexosChat xoConfigAnexosChat(SessaoComplementos& sessao) {
  ConfigAnexosChat anexos(sessao.xoRelogio());
  anexos.url = xaUrlApi(sessao.xoFabrica(), "chat/anexo");
  // The token of each transfer is read when it starts (a renewed enrolment
  // replaces it meanwhile).
  ConfiguracaoLocal* config = &sessao.xoConfig();
  // The function holds a plain pointer, so the settings must not be used after the session's
  // configuration is gone.
  anexos.token = [config] { return config->xoDadosAtivacao().token; };
  anexos.pastaTemporaria = sessao.xoPastaTemporaria();
  anexos.limite = kLimiteAnexo;
  return anexos;
}

// The conversation is built from the member vista, as the parameter is already emptied by the
// move. Members are initialised in the order the class declares them, so vista must stay declared
// before conversa.
ComplementoChat::ComplementoChat(SessaoComplementos& sessaoSuporte,
                                 AnfitriaoComplementos& /*anfitriao*/,
                                 std::unique_ptr<VistaChat> vistaChat)
    : sessao(sessaoSuporte),
      vista(std::move(vistaChat)),
      conversa(
          vista->xoVistaConversa(), sessao.xoAgenda(), xoConfigAnexosChat(sessao),
          [&sessao = sessao](std::function<void()> acao) { sessao.xPostar(std::move(acao)); }) {
  ConfiguracaoLocal* config = &sessao.xoConfig();
  // The size passes through xnTamanhoFonteChatValido before it is stored. A failed write is only
  // logged.
  vista->xDefinirFonte(config->xnTamanhoFonteChat(), [config](int tamanho) {
    std::string erro;
    if (!config->xlGravarTamanhoFonteChat(xnTamanhoFonteChatValido(tamanho), erro)) {
      xLogAviso("chat: tamanho do texto não gravado no suporte.ini: " + erro);
    }
  });
  vista->xDefinirAbrir([this] { xAbrirChat(); });
  vista->xDefinirEnviar([this](std::int64_t chamadoId, const std::string& texto,
                               std::int64_t anexoId) {
    return xlEnviarChat(chamadoId, texto, anexoId);
  });
  // The handlers capture this, so the router may call them only while the part exists.
  RoteadorMensagens& roteador = sessao.xoRoteador();
  roteador.xRegistrar(TipoMensagem::mensagemChat,
                      [this](const MensagemServidor& msg) { xAoMensagemChat(msg); });
  roteador.xRegistrar(TipoMensagem::historicoChat,
                      [this](const MensagemServidor& msg) { xAoHistoricoChat(msg); });
  roteador.xRegistrarErrosComPrefixo("chat",
                                     [this](const MensagemServidor& msg) { xAoErroChat(msg); });
}

// After an earlier final step the window is no longer open and this call does nothing.
ComplementoChat::~ComplementoChat() { xFinalizar(EtapaFinal::janelas); }

// The name is stored first because a session opened by the synchronisation starts with it.
void ComplementoChat::xAoMudarSessao(const TextosStatus& textos) {
  atendenteChat = textos.atendenteChat;
  xSincronizarChat();
}

void ComplementoChat::xAtualizar(const TextosStatus& /*textos*/) {
  // "Chat com a atendente" while the call has a chat (queued or in service).
  vista->xMostrarBotao(xlChamadoComChat(sessao.xoChamado().chamadoId));
}

void ComplementoChat::xAoEsconderJanela() {
  if (vista->xlAberta()) vista->xEsconder();
}

void ComplementoChat::xFinalizar(EtapaFinal etapa) {
  if (etapa != EtapaFinal::janelas || !vista->xlAberta()) return;
  // The session ends now, with the window still there to show it: nothing
  // of it waits on the agenda, and no transfer's result reaches the window.
  conversa.xEncerrarSessao();
  vista->xFechar();
}

// The id asked about must be the current call's: with call 15 in service, a message for call 12
// gives false. Callers that pass the current id test only the state, the positive id and the
// shut-down.
bool ComplementoChat::xlChamadoComChat(std::int64_t chamadoId) const {
  const MaquinaChamado& chamado = sessao.xoChamado();
  return !sessao.xlEncerrando() && chamado.chamadoId > 0 &&
         (chamado.estado == EstadoChamado::EmFila ||
          chamado.estado == EstadoChamado::EmAtendimento) &&
         chamado.chamadoId == chamadoId;
}

// Can be called at any time, as a repeat for the same call only refreshes the connection state. If
// the conversation is on call 12 and call 15 is now queued, it restarts on 15. An id of 0 in the
// conversation means that no session is open.
void ComplementoChat::xSincronizarChat() {
  ConversaChat* chat = xoChat();
  if (chat == nullptr) return;
  const MaquinaChamado& chamado = sessao.xoChamado();
  if (xlChamadoComChat(chamado.chamadoId)) {
    if (chat->xnChamadoId() != chamado.chamadoId) {
      chat->xIniciarSessao(chamado.chamadoId, atendenteChat);
      // Handed over only after the session has started on that call. A history kept for another
      // call is dropped by the two lines below.
      if (chamadoHistoricoAntecipado == chamado.chamadoId) chat->xAoHistorico(historicoAntecipado);
      chamadoHistoricoAntecipado = 0;
      historicoAntecipado.clear();
    }
    chat->xDefinirConexao(sessao.xoEstadoWs() == EstadoWs::autenticado);
    return;
  }
  if (chat->xnChamadoId() != 0) chat->xEncerrarSessao();
  chamadoHistoricoAntecipado = 0;
  historicoAntecipado.clear();
}

// Three outcomes: the conversation's own call gets the history at once, a call still being set up
// has it kept, and with no call it is logged and ignored.
void ComplementoChat::xAoHistoricoChat(const MensagemServidor& msg) {
  ConversaChat* chat = xoChat();
  const bool doChat = xlChamadoComChat(msg.chamadoId);
  if (doChat && chat != nullptr && chat->xnChamadoId() == msg.chamadoId) {
    chat->xAoHistorico(msg.mensagensChat);
  } else if (doChat || sessao.xoChamado().estado != EstadoChamado::Livre) {
    // It may come before "chamadoEmFila": kept until the session opens.
    chamadoHistoricoAntecipado = msg.chamadoId;
    // There is one slot, so a second early history replaces the first.
    historicoAntecipado = msg.mensagensChat;
  } else {
    xLogAviso("historicoChat do chamado " + std::to_string(msg.chamadoId) +
              " ignorado (sem atendimento)");
  }
}

void ComplementoChat::xAoMensagemChat(const MensagemServidor& msg) {
  ConversaChat* chat = xoChat();
  const std::string id = std::to_string(msg.chamadoId);
  const bool doChat = xlChamadoComChat(msg.chamadoId);
  if (doChat && chat != nullptr && !msg.mensagensChat.empty()) {
    // A message may come before the session was opened; synchronising first opens it, so the item
    // has a conversation to go to.
    xSincronizarChat();
    if (ConversaChat* aberta = xoChat()) aberta->xAoMensagem(msg.mensagensChat.front());
    return;
  }
  xLogAviso("mensagemChat do chamado " + id + " ignorada (não é o chamado em atendimento)");
}

void ComplementoChat::xAoErroChat(const MensagemServidor& msg) {
  ConversaChat* chat = xoChat();
  if (chat == nullptr) return;
  chat->xAoErroServidor(msg.codigo == "chatLimite"
                            ? "Muitas mensagens seguidas. Aguarde alguns segundos e envie de novo."
                            : "O servidor recusou a mensagem: " + msg.mensagem);
}

// Without a session the click does nothing, so an empty chat window is not shown.
void ComplementoChat::xAbrirChat() {
  const ConversaChat* chat = xoChat();
  if (chat != nullptr && chat->xnChamadoId() != 0) vista->xMostrar();
}

void ComplementoChat::xAoAceitarChamado(std::int64_t chamadoId, const std::string& nome,
                                        bool transferido) {
  if (!transferido) return;
  ConversaChat* chat = xoChat();
  if (chat != nullptr && chat->xnChamadoId() == chamadoId) chat->xTrocarAtendente(nome);
}

// False tells the window that the text did not go out: not authenticated, no chat for that call,
// an empty message built, or a refused send.
bool ComplementoChat::xlEnviarChat(std::int64_t chamadoId, const std::string& texto,
                                   std::int64_t anexoId) {
  xExigirThreadUi("ComplementoChat::xlEnviarChat");
  if (sessao.xoEstadoWs() != EstadoWs::autenticado || !xlChamadoComChat(chamadoId)) {
    return false;
  }
  const std::string mensagem = xaMsgEnviarChat(chamadoId, texto, anexoId);
  if (mensagem.empty() || !sessao.xlEnviar(mensagem)) {
    xLogAviso("chat: mensagem não enviada (chamado " + std::to_string(chamadoId) + ")");
    return false;
  }
  // Logs the size and not the text, which keeps the conversation out of the log. The size is in
  // bytes: "ação" counts 6 in UTF-8.
  xLogInfo("chat: enviarChat (chamado " + std::to_string(chamadoId) + ", " +
           std::to_string(texto.size()) + " bytes" +
           (anexoId > 0 ? ", anexo " + std::to_string(anexoId) : std::string()) + ")");
  return true;
}

}  // namespace vantor
