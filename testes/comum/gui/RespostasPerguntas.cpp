#include "testes/comum/gui/RespostasPerguntas.h"

#include <gtest/gtest.h>

namespace vantor::testes {

RespostasPerguntas::RespostasPerguntas() {
  xDefinirRespondedorPerguntas([this](const Pergunta& pergunta) {
    feitas.push_back(pergunta);
    if (aoPerguntar) aoPerguntar(pergunta);
    if (respostas.empty()) {
      ADD_FAILURE() << "pergunta sem resposta programada: " << pergunta.pergunta;
      return false;
    }
    const bool sim = respostas.front();
    respostas.pop_front();
    return sim;
  });
}

RespostasPerguntas::~RespostasPerguntas() { xDefinirRespondedorPerguntas({}); }

void RespostasPerguntas::xResponder(bool sim) { respostas.push_back(sim); }

}  // namespace vantor::testes
