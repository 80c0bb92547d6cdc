#pragma once

// What the self-update part shows, for its logic tests: the questions asked
// (answered from a queue; one with the queue empty fails the test and is
// answered "no"), and the "Andamento" box's text, colour and gauge, and how
// often it was brought into sight.

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "app/partes/VistaAtualizacao.h"
#include "dialogos/Pergunta.h"

namespace vantor::testes {

class VistaAtualizacaoDupla final : public VistaAtualizacao {
 public:
  bool xlPerguntar(const std::string& pergunta, const std::string& detalhe, const std::string& sim,
                   const std::string& nao) override {
    feitas.push_back({nullptr, pergunta, detalhe, sim, nao, false, 0});
    // What runs while a real question waits (ticks, posted calls).
    if (aoPerguntar) aoPerguntar();
    if (respostas.empty()) {
      ADD_FAILURE() << "pergunta sem resposta no teste: " << pergunta;
      return false;
    }
    const bool resposta = respostas.front();
    respostas.pop_front();
    return resposta;
  }
  void xTextoAndamento(const std::string& texto, const CorTexto& cor) override {
    textoAndamento = texto;
    corAndamento = cor;
  }
  void xBarraAndamento(int percentual) override { barraAndamento = percentual; }
  void xMostrarAndamento() override { ++andamentoMostrado; }
  bool xlJanelaVisivel() const override { return janelaVisivel; }
  bool xlOutraPerguntaAberta() const override { return outraPergunta; }

  // The next answers, in order (true: `sim`).
  std::deque<bool> respostas;
  std::function<void()> aoPerguntar;
  // The questions asked (no parent, no style: the view chooses those).
  std::vector<Pergunta> feitas;

  std::string textoAndamento;
  CorTexto corAndamento;
  int barraAndamento = -1;  // -1: never set
  int andamentoMostrado = 0;
  // The main window shown (false: hidden in the notification area).
  bool janelaVisivel = true;
  // Another question of the program waits for the user.
  bool outraPergunta = false;
};

}  // namespace vantor::testes
