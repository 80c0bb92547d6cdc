#pragma once

// Answers the program's questions (vantor::xlPerguntar) from a queue while it
// lives, so that a window test never waits on a modal box: a modal dialog
// hook of the toolkit that takes every question box (CaixaPergunta) before it
// shows and lets every other dialog through. Every question is kept for the
// test to check; a question with the queue empty fails the test and is
// answered with the second button (false). Instances nest: the newest
// answers.

#include <wx/modalhook.h>

#include <deque>
#include <functional>
#include <vector>

#include "dialogos/Pergunta.h"

namespace vantor::testes {

class RespostasPerguntas : public wxModalDialogHook {
 public:
  RespostasPerguntas();
  RespostasPerguntas(const RespostasPerguntas&) = delete;
  RespostasPerguntas& operator=(const RespostasPerguntas&) = delete;

  // The next answer (true = the first button); several in order.
  void xResponder(bool sim);
  // Runs while a question is answered (e.g. to pump events and so reproduce
  // what a real modal box's nested event loop does), before its answer.
  std::function<void(const Pergunta&)> aoPerguntar;

  const std::vector<Pergunta>& xoFeitas() const { return feitas; }
  std::size_t xnPendentes() const { return respostas.size(); }

 protected:
  int Enter(wxDialog* dialogo) override;

 private:
  std::deque<bool> respostas;
  std::vector<Pergunta> feitas;
};

}  // namespace vantor::testes
