#pragma once

// Posting a call back to the UI thread, as a seam: code with no window (the
// support session) takes a Postagem; the program's is dialogos/ThreadUi.h's
// PostagemUi (the toolkit's event queue), a test's runs what was posted when
// the test says so (testes/comum/PostagemTeste.h).
//
// Thread rules: xPostar from any thread; xEncerrar on the UI thread.

#include <functional>

#include "base/Fila.h"
#include "base/ThreadUi.h"

namespace vantor {

class Postagem : public Fila {
 public:
  // What was posted and not yet run when the posting ends never runs.
  ParadaFila xoParada() const final { return ParadaFila::descartaPendentes; }
  // The queue is the UI thread's.
  bool xlNaFila() const override { return xlNaThreadUi(); }

  // Runs `acao` later on the UI thread, in the order posted, unless the
  // posting was ended by then (then it is silently dropped).
  virtual void xPostar(std::function<void()> acao) const = 0;
  // No call posted before or after this one runs.
  virtual void xEncerrar() = 0;
};

}  // namespace vantor
