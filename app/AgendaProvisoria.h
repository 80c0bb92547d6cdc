#pragma once

// The program's agenda (base/Agenda.h) on the toolkit's timers, one timer per
// scheduled callback: callbacks run on the UI thread from the event loop.
// A stopgap of the composition root until dialogos/ holds the toolkit's
// agenda; UI thread only.

#include <wx/timer.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "base/Agenda.h"

namespace vantor {

class AgendaProvisoria final : public Agenda {
 public:
  // `relogio` must outlive the agenda.
  explicit AgendaProvisoria(Relogio& relogio);
  ~AgendaProvisoria() override;

  Relogio& xoRelogio() override { return relogio; }
  Id xnDepois(int milissegundos, std::function<void()> acao) override;
  Id xnACada(int milissegundos, std::function<void()> acao) override;
  void xCancelar(Id id) override;

 private:
  class Temporizador;
  struct Entrada {
    std::unique_ptr<Temporizador> temporizador;
    std::function<void()> acao;
    bool repete = false;
  };

  Id xnAgendar(int milissegundos, bool repete, std::function<void()> acao);
  void xDisparar(Id id);
  void xApagarParados();

  Relogio& relogio;
  Id ultimo = 0;
  std::map<Id, Entrada> entradas;
  // Stopped timers wait here until no callback runs: a callback may cancel
  // its own timer, which is then still inside its notification.
  std::vector<std::unique_ptr<Temporizador>> parados;
  int emCallback = 0;
};

}  // namespace vantor
