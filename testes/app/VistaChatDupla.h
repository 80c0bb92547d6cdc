#pragma once

// The chat window as the chat part drives it, for the part's logic tests:
// the session it holds (call, attendant, connection, what reached it),
// whether it is shown and whether it was closed for good, the text size and
// its store, and the part's send function, for the test to play the
// customer's send.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/partes/VistaChat.h"

namespace vantor::testes {

class VistaChatDupla final : public VistaChat {
 public:
  bool xlAberta() const override { return !fechada; }
  void xDefinirEnviar(FuncaoEnviar funcaoEnviar) override { enviar = std::move(funcaoEnviar); }
  void xDefinirFonte(int percentual, std::function<void(int)> funcaoGravar) override {
    tamanhoFonte = percentual;
    gravarFonte = std::move(funcaoGravar);
  }
  std::int64_t xnChamadoId() const override { return chamadoId; }
  void xIniciarSessao(std::int64_t id, const std::string& nome) override {
    xEncerrarSessao();
    chamadoId = id;
    atendente = nome;
    ++sessoes;
  }
  void xEncerrarSessao() override {
    chamadoId = 0;
    atendente.clear();
    historico.clear();
    mensagens.clear();
    erros.clear();
    mostrada = false;
  }
  void xDefinirConexao(bool autenticada) override { conectada = autenticada; }
  void xAoHistorico(const std::vector<MensagemChat>& itens) override { historico = itens; }
  void xAoMensagem(const MensagemChat& item) override { mensagens.push_back(item); }
  void xTrocarAtendente(const std::string& nome) override { atendente = nome; }
  void xAoErroServidor(const std::string& texto) override { erros.push_back(texto); }
  void xMostrar() override { mostrada = true; }
  void xEsconder() override { mostrada = false; }
  void xFechar() override {
    xEncerrarSessao();
    fechada = true;
  }
  void xDefinirAbrir(std::function<void()> funcaoAbrir) override { abrir = std::move(funcaoAbrir); }
  void xMostrarBotao(bool visivel) override { botaoVisivel = visivel; }

  // The part's send function, as the window calls it.
  FuncaoEnviar enviar;
  std::function<void(int)> gravarFonte;
  int tamanhoFonte = 0;

  std::int64_t chamadoId = 0;
  std::string atendente;
  // Sessions started so far.
  int sessoes = 0;
  bool conectada = false;
  std::vector<MensagemChat> historico;
  std::vector<MensagemChat> mensagens;
  std::vector<std::string> erros;
  bool mostrada = false;
  bool fechada = false;
  // The "Chat com a atendente" button: its click (the part's) and whether
  // it shows.
  std::function<void()> abrir;
  bool botaoVisivel = false;
};

}  // namespace vantor::testes
