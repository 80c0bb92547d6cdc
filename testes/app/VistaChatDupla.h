#pragma once

// The chat window as the chat part drives it, for the part's logic tests:
// the window as its conversation sees it (what it shows, and the
// conversation, for the test to play the customer's actions), whether it is
// shown and whether it was closed for good, the text size and its store.

#include <functional>

#include "app/partes/VistaChat.h"
#include "testes/chat/VistaConversaChatDupla.h"

namespace vantor::testes {

class VistaChatDupla final : public VistaChat {
 public:
  bool xlAberta() const override { return !fechada; }
  VistaConversaChat& xoVistaConversa() override { return janela; }
  void xDefinirFonte(int percentual, std::function<void(int)> funcaoGravar) override {
    tamanhoFonte = percentual;
    gravarFonte = std::move(funcaoGravar);
  }
  void xMostrar() override { mostrada = true; }
  void xEsconder() override { mostrada = false; }
  void xFechar() override {
    janela.xDefinirConversa(nullptr);
    janela.enviar = {};
    fechada = true;
  }
  void xDefinirAbrir(std::function<void()> funcaoAbrir) override { abrir = std::move(funcaoAbrir); }
  void xMostrarBotao(bool visivel) override { botaoVisivel = visivel; }
  // The window's send function calls the part's.
  void xDefinirEnviar(FuncaoEnviarChat funcaoEnviar) override {
    janela.enviar = std::move(funcaoEnviar);
  }

  // The chat window, as the part's conversation draws on it.
  VistaConversaChatDupla janela;
  std::function<void(int)> gravarFonte;
  int tamanhoFonte = 0;
  bool mostrada = false;
  bool fechada = false;
  // The "Chat com a atendente" button: its click (the part's) and whether
  // it shows.
  std::function<void()> abrir;
  bool botaoVisivel = false;
};

}  // namespace vantor::testes
