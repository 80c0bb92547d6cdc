/*
 * Keeps one wxTimer per scheduled callback, in a map under a growing id. Both scheduling calls
 * clamp their interval and end in xnAgendar; when a timer fires, Notify passes its id to
 * xDisparar, which finds the entry and runs the callback. Cancelled timers move to a waiting list
 * that is emptied only while no callback runs.
 */
#include "app/AgendaProvisoria.h"

#include <algorithm>
#include <utility>

#include "dialogos/ThreadUi.h"

namespace vantor {

class AgendaProvisoria::Temporizador final : public wxTimer {
 public:
  Temporizador(AgendaProvisoria& dona, Id id) : dona(dona), id(id) {}
  void Notify() override { dona.xDisparar(id); }

 private:
  AgendaProvisoria& dona;
  Id id;
};

AgendaProvisoria::AgendaProvisoria(Relogio& relogio) : relogio(relogio) {}

AgendaProvisoria::~AgendaProvisoria() {
  for (auto& [id, entrada] : entradas) entrada.temporizador->Stop();
}

Agenda::Id AgendaProvisoria::xnDepois(int milissegundos, std::function<void()> acao) {
  return xnAgendar(std::max(0, milissegundos), false, std::move(acao));
}

Agenda::Id AgendaProvisoria::xnACada(int milissegundos, std::function<void()> acao) {
  return xnAgendar(std::max(1, milissegundos), true, std::move(acao));
}

Agenda::Id AgendaProvisoria::xnAgendar(int milissegundos, bool repete,
                                       std::function<void()> acao) {
  xExigirThreadUi("AgendaProvisoria::xnAgendar");
  const Id id = ++ultimo;
  Entrada& entrada = entradas[id];
  entrada.temporizador = std::make_unique<Temporizador>(*this, id);
  entrada.acao = std::move(acao);
  entrada.repete = repete;
  // The toolkit's timers take at least 1 ms.
  entrada.temporizador->Start(std::max(1, milissegundos), repete ? wxTIMER_CONTINUOUS
                                                                 : wxTIMER_ONE_SHOT);
  return id;
}

void AgendaProvisoria::xCancelar(Id id) {
  xExigirThreadUi("AgendaProvisoria::xCancelar");
  const auto it = entradas.find(id);
  if (it == entradas.end()) return;
  it->second.temporizador->Stop();
  parados.push_back(std::move(it->second.temporizador));
  entradas.erase(it);
  xApagarParados();
}

void AgendaProvisoria::xDisparar(Id id) {
  const auto it = entradas.find(id);
  if (it == entradas.end()) return;
  // Inside the timer's notification: its timer is not deleted before it
  // returns. A copy of the callback: it may cancel itself.
  ++emCallback;
  const std::function<void()> acao = it->second.acao;
  // A one-shot's entry leaves the map before its callback runs, so a callback that cancels its own
  // id finds nothing. The timer survives this because emCallback is already above 0.
  if (!it->second.repete) xCancelar(id);
  acao();
  --emCallback;
  xApagarParados();
}

void AgendaProvisoria::xApagarParados() {
  // A callback that runs a nested event loop can let a second timer fire, taking the count to 2;
  // only the outermost return brings it to 0 and frees the timers.
  if (emCallback == 0) parados.clear();
}

}  // namespace vantor
