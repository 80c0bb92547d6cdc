#pragma once

// The chat window with the conversation that draws on it, built as the chat
// part builds them (the conversation names itself to the window), on an
// agenda of real time, for the window tests. Destroyed as the program ends
// them: the window unlinked and closed for good, then the conversation.

#include <wx/app.h>

#include <memory>
#include <utility>

#include "chat/ConversaChat.h"
#include "chat/janela/JanelaChat.h"
#include "dialogos/AgendaWx.h"
#include "dialogos/ThreadUi.h"
#include "testes/comum/gui/EsperaGui.h"

namespace vantor::testes {

struct ChatComJanela {
  ChatComJanela(const wxColour& cor, ConfigAnexosChat config, JanelaChat::FuncaoEnviar enviar)
      : janela(new JanelaChat(cor, std::move(enviar), config)),
        conversa(std::make_unique<ConversaChat>(
            *janela, *agenda, std::move(config),
            [postagem = postagem](std::function<void()> acao) {
              postagem.xPostar(std::move(acao));
            })) {}
  ~ChatComJanela() {
    conversa->xEncerrarSessao();
    janela->xDefinirConversa(nullptr);
    janela->xPermitirFechar();
    janela->Destroy();
    xBombearEventos();
    postagem.xEncerrar();
  }

  // The echo deadline's agenda; it outlives the window and the conversation.
  std::unique_ptr<Agenda> agenda = xoCriarAgendaWx(xoRelogioSistema());
  // The conversation's results, posted back through the application.
  PostagemUi postagem{wxTheApp};
  JanelaChat* janela;
  std::unique_ptr<ConversaChat> conversa;
};

}  // namespace vantor::testes
