/*
 * Serves wx's modal dialog hook from a queue: Enter records the question, runs the callback, then
 * takes one answer off the front.
 */
#include "testes/comum/gui/RespostasPerguntas.h"

#include <gtest/gtest.h>
#include <wx/defs.h>

#include "dialogos/CaixaPergunta.h"

namespace vantor::testes {

RespostasPerguntas::RespostasPerguntas() { Register(); }

int RespostasPerguntas::Enter(wxDialog* dialogo) {
  const auto* caixa = dynamic_cast<const CaixaPergunta*>(dialogo);
  if (caixa == nullptr) return wxID_NONE;
  const Pergunta& pergunta = caixa->xoPergunta();
  feitas.push_back(pergunta);
  // Runs before the queue is looked at, so the callback can still add the answer to this very
  // question.
  if (aoPerguntar) aoPerguntar(pergunta);
  if (respostas.empty()) {
    ADD_FAILURE() << "pergunta sem resposta programada: " << pergunta.pergunta;
    return wxID_NO;
  }
  const bool sim = respostas.front();
  respostas.pop_front();
  return sim ? wxID_YES : wxID_NO;
}

void RespostasPerguntas::xResponder(bool sim) { respostas.push_back(sim); }

}  // namespace vantor::testes
