#include "app/partes/ComplementoChat.h"

#include "app/partes/AnfitriaoComplementos.h"
#include "app/sessao/SessaoComplementos.h"
#include "base/Configuracao.h"
#include "base/Log.h"
#include "base/ThreadUi.h"
#include "base/Validacao.h"
#include "servidor/Mensagens.h"

namespace vantor {

ComplementoChat::ComplementoChat(SessaoComplementos& sessaoSuporte,
                                 AnfitriaoComplementos& /*anfitriao*/,
                                 std::unique_ptr<VistaChat> vistaChat)
    : sessao(sessaoSuporte), vista(std::move(vistaChat)) {
  vista->xDefinirEnviar(
      [this](std::int64_t chamadoId, const std::string& texto, std::int64_t anexoId) {
        return xlEnviarChat(chamadoId, texto, anexoId);
      });
  ConfiguracaoLocal* config = &sessao.xoConfig();
  vista->xDefinirFonte(config->xnTamanhoFonteChat(), [config](int tamanho) {
    std::string erro;
    if (!config->xlGravarTamanhoFonteChat(xnTamanhoFonteChatValido(tamanho), erro)) {
      xLogAviso("chat: tamanho do texto não gravado no suporte.ini: " + erro);
    }
  });
  vista->xDefinirAbrir([this] { xAbrirChat(); });
  RoteadorMensagens& roteador = sessao.xoRoteador();
  roteador.xRegistrar(TipoMensagem::mensagemChat,
                      [this](const MensagemServidor& msg) { xAoMensagemChat(msg); });
  roteador.xRegistrar(TipoMensagem::historicoChat,
                      [this](const MensagemServidor& msg) { xAoHistoricoChat(msg); });
  roteador.xRegistrarErrosComPrefixo("chat",
                                     [this](const MensagemServidor& msg) { xAoErroChat(msg); });
}

ComplementoChat::~ComplementoChat() { xFinalizar(EtapaFinal::janelas); }

void ComplementoChat::xAtualizar(const TextosStatus& textos) {
  atendenteChat = textos.atendenteChat;
  xSincronizarChat();
  // "Chat com a atendente" while the call has a chat (queued or in service).
  vista->xMostrarBotao(xlChamadoComChat(sessao.xoChamado().chamadoId));
}

void ComplementoChat::xAoEsconderJanela() {
  if (VistaChat* aberta = xoChat()) aberta->xEsconder();
}

void ComplementoChat::xFinalizar(EtapaFinal etapa) {
  if (etapa != EtapaFinal::janelas) return;
  if (VistaChat* aberta = xoChat()) aberta->xFechar();
}

bool ComplementoChat::xlChamadoComChat(std::int64_t chamadoId) const {
  const MaquinaChamado& chamado = sessao.xoChamado();
  return !sessao.xlEncerrando() && chamado.chamadoId > 0 &&
         (chamado.estado == EstadoChamado::EmFila ||
          chamado.estado == EstadoChamado::EmAtendimento) &&
         chamado.chamadoId == chamadoId;
}

void ComplementoChat::xSincronizarChat() {
  VistaChat* chat = xoChat();
  if (chat == nullptr) return;
  const MaquinaChamado& chamado = sessao.xoChamado();
  if (xlChamadoComChat(chamado.chamadoId)) {
    if (chat->xnChamadoId() != chamado.chamadoId) {
      chat->xIniciarSessao(chamado.chamadoId, atendenteChat);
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

void ComplementoChat::xAoHistoricoChat(const MensagemServidor& msg) {
  VistaChat* chat = xoChat();
  const bool doChat = xlChamadoComChat(msg.chamadoId);
  if (doChat && chat != nullptr && chat->xnChamadoId() == msg.chamadoId) {
    chat->xAoHistorico(msg.mensagensChat);
  } else if (doChat || sessao.xoChamado().estado != EstadoChamado::Livre) {
    // It may come before "chamadoEmFila": kept until the session opens.
    chamadoHistoricoAntecipado = msg.chamadoId;
    historicoAntecipado = msg.mensagensChat;
  } else {
    xLogAviso("historicoChat do chamado " + std::to_string(msg.chamadoId) +
              " ignorado (sem atendimento)");
  }
}

void ComplementoChat::xAoMensagemChat(const MensagemServidor& msg) {
  VistaChat* chat = xoChat();
  const std::string id = std::to_string(msg.chamadoId);
  const bool doChat = xlChamadoComChat(msg.chamadoId);
  if (doChat && chat != nullptr && !msg.mensagensChat.empty()) {
    xSincronizarChat();
    if (VistaChat* aberta = xoChat()) aberta->xAoMensagem(msg.mensagensChat.front());
    return;
  }
  xLogAviso("mensagemChat do chamado " + id + " ignorada (não é o chamado em atendimento)");
}

void ComplementoChat::xAoErroChat(const MensagemServidor& msg) {
  VistaChat* chat = xoChat();
  if (chat == nullptr) return;
  chat->xAoErroServidor(msg.codigo == "chatLimite"
                            ? "Muitas mensagens seguidas. Aguarde alguns segundos e envie de novo."
                            : "O servidor recusou a mensagem: " + msg.mensagem);
}

void ComplementoChat::xAbrirChat() {
  VistaChat* chat = xoChat();
  if (chat != nullptr && chat->xnChamadoId() != 0) chat->xMostrar();
}

void ComplementoChat::xAoAceitarChamado(std::int64_t chamadoId, const std::string& nome,
                                        bool transferido) {
  if (!transferido) return;
  VistaChat* chat = xoChat();
  if (chat != nullptr && chat->xnChamadoId() == chamadoId) chat->xTrocarAtendente(nome);
}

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
  xLogInfo("chat: enviarChat (chamado " + std::to_string(chamadoId) + ", " +
           std::to_string(texto.size()) + " bytes" +
           (anexoId > 0 ? ", anexo " + std::to_string(anexoId) : std::string()) + ")");
  return true;
}

}  // namespace vantor
