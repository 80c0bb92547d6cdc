#pragma once

// The chat window as the chat's session (ConversaChat) sees it, for logic
// tests: what it was given to show (the state, the title, the notice, the
// history as the window would hold it) and what it was asked, and the
// conversation it reports to, for a test to play the user's actions.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "chat/VistaConversaChat.h"

namespace vantor::testes {

struct VistaConversaChatDupla final : VistaConversaChat {
  void xDefinirConversa(ConversaChat* definida) override { conversa = definida; }
  void xMostrarEstado(const EstadoConversaChat& novo) override {
    if (novo.chamadoId != 0 && novo.chamadoId != estado.chamadoId) sessoes.push_back(novo.chamadoId);
    estado = novo;
  }
  void xDefinirTitulo(const std::string& texto) override { titulo = texto; }
  void xAviso(const std::string& texto, bool erro) override {
    aviso = texto;
    avisoErro = erro;
  }
  void xLimparSessao() override {
    ++limpezas;
    itens.clear();
  }
  void xMostrarHistorico(const std::vector<MensagemChat>& novos) override {
    ++renderizacoes;
    itens = novos;
  }
  void xAcrescentarNoFim(const MensagemChat& item) override {
    acrescentados.push_back(item.id);
    itens.push_back(item);
  }
  void xMostrarSemAtivar() override { ++mostradas; }
  bool xlVisivel() const override { return false; }
  void xDevolverTexto(const std::string& texto) override { devolvidos.push_back(texto); }
  void xAbrirImagemRecebida(std::int64_t id) override { imagens.push_back(id); }
  bool xlAbrirArquivo(const std::filesystem::path&) override { return true; }
  bool xlEnviar(std::int64_t chamadoId, const std::string& texto, std::int64_t anexoId) override {
    return enviar && enviar(chamadoId, texto, anexoId);
  }

  // The conversation the user's actions go to.
  ConversaChat* conversa = nullptr;
  // Where the conversation's items go (none: nothing is sent).
  FuncaoEnviarChat enviar;
  EstadoConversaChat estado;
  // The calls of the sessions shown, in order.
  std::vector<std::int64_t> sessoes;
  std::string titulo;
  std::string aviso;
  bool avisoErro = false;
  // The history as shown: replaced whole, or one item added at its end.
  std::vector<MensagemChat> itens;
  int limpezas = 0;
  int renderizacoes = 0;
  int mostradas = 0;
  std::vector<std::int64_t> acrescentados;
  std::vector<std::string> devolvidos;
  std::vector<std::int64_t> imagens;
};

}  // namespace vantor::testes
