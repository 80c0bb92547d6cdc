#pragma once

// The maker's systems part's view, for the part's logic tests: the buttons
// as the part described them (a test clicks them by label), what the boxes
// and lines show, and the questions and boxes, answered as the test says
// (a box with no function is cancelled, a message with none not shown).

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/partes/VistaSistemas.h"
#include "dialogos/Pergunta.h"

namespace vantor::testes {

class VistaSistemasDupla final : public VistaSistemas {
 public:
  // One question as the part asked it (no parent, no style: the view
  // chooses those).
  using Pergunta = vantor::Pergunta;
  // The boxes an action opens, each answered by its function.
  struct Caixas {
    std::function<void(const std::string& titulo, const std::string& texto, bool alerta)> avisar;
    std::function<bool(const std::string& mensagem, std::string& pasta)> escolherPasta;
    std::function<int(const std::string& pergunta, const std::string& titulo,
                      const std::vector<std::string>& opcoes)>
        escolherOpcao;
    std::function<bool(const ListaParaExcluir& lista, std::vector<std::string>& escolhidos)>
        escolherParaExcluir;
  };

  bool xlExiste() const override { return existe; }
  void xMontarAcoesGerais(std::vector<Botao> botoes) override { gerais = std::move(botoes); }
  bool xlMontarAbas(std::vector<AbaSistema> novas) override {
    abas = std::move(novas);
    ++montagens;
    return existe && !abas.empty();
  }
  void xHabilitarBotoes(bool valor) override { habilitados = valor; }
  void xLinhaConferencias(const std::string& texto, const CorTexto& cor) override {
    conferencias = texto;
    corConferencias = cor;
  }
  void xTextoAndamento(const std::string& texto, const CorTexto& cor) override {
    andamento = texto;
    corAndamento = cor;
  }
  void xBarraAndamento(int percentual) override { barra = percentual; }
  void xProgressoAndamento(int percentual, const std::string& etapa) override {
    progresso.emplace_back(percentual, etapa);
  }
  void xPulsarAndamento(const std::string& texto) override { xTextoAndamento(texto, CorTexto()); }
  void xAtualizarSituacao() override { ++situacoes; }
  void xPedirAtencao() override { ++atencoes; }
  bool xlPerguntar(const std::string& pergunta, const std::string& detalhe, const std::string& sim,
                   const std::string& nao, bool naoPadrao) override {
    perguntas.push_back({nullptr, pergunta, detalhe, sim, nao, naoPadrao, 0});
    return responder ? responder(perguntas.back()) : false;
  }
  void xAvisar(const std::string& titulo, const std::string& texto, bool alerta) override {
    if (dialogos.avisar) dialogos.avisar(titulo, texto, alerta);
  }
  bool xlEscolherPasta(const std::string& mensagem, std::string& pasta) override {
    return dialogos.escolherPasta && dialogos.escolherPasta(mensagem, pasta);
  }
  int xnEscolherOpcao(const std::string& pergunta, const std::string& titulo,
                      const std::vector<std::string>& opcoes) override {
    return dialogos.escolherOpcao ? dialogos.escolherOpcao(pergunta, titulo, opcoes) : -1;
  }
  bool xlEscolherParaExcluir(const ListaParaExcluir& lista,
                             std::vector<std::string>& escolhidos) override {
    return dialogos.escolherParaExcluir && dialogos.escolherParaExcluir(lista, escolhidos);
  }

  static std::vector<std::string> xoRotulos(const std::vector<Botao>& botoes) {
    std::vector<std::string> rotulos;
    for (const Botao& b : botoes) rotulos.push_back(b.rotulo);
    return rotulos;
  }
  std::vector<std::string> xoNomesAbas() const {
    std::vector<std::string> nomes;
    for (const AbaSistema& aba : abas) nomes.push_back(aba.nome);
    return nomes;
  }
  // Clicks the first button with that label (of the tab `aba`, when given).
  void xClicar(const std::string& rotulo, const std::string& aba = "") {
    for (const Botao& b : gerais) {
      if (aba.empty() && b.rotulo == rotulo) return b.aoClicar();
    }
    for (const AbaSistema& a : abas) {
      if (!aba.empty() && a.nome != aba) continue;
      for (const auto* lista : {&a.backup, &a.ferramentas}) {
        for (const Botao& b : *lista) {
          if (b.rotulo == rotulo) return b.aoClicar();
        }
      }
    }
    ADD_FAILURE() << "nenhum botão \"" << rotulo << "\"";
  }

  bool existe = true;
  std::vector<Botao> gerais;
  std::vector<AbaSistema> abas;
  int montagens = 0;
  bool habilitados = true;
  std::string conferencias;
  CorTexto corConferencias;
  std::string andamento;
  CorTexto corAndamento;
  int barra = 0;
  std::vector<std::pair<int, std::string>> progresso;
  int situacoes = 0;
  int atencoes = 0;
  std::vector<Pergunta> perguntas;
  // The answer to each question (none: "não").
  std::function<bool(const Pergunta&)> responder;
  // The boxes' answers.
  Caixas dialogos;
};

}  // namespace vantor::testes
