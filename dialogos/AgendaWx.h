#pragma once

// The program's Agenda (base/Agenda.h): callbacks on the UI thread, run from
// the toolkit's event loop. One toolkit timer serves every callback: it is
// set for the earliest one due, and what is due is decided on the agenda's
// clock, so a callback never runs before its time on that clock. A callback
// that runs a nested event loop (a modal question) does not hold the others
// up: they come inside that loop, its own interval too.
//
// Thread rules: UI thread only (made, used and destroyed there).

#include <memory>

#include "base/Agenda.h"
#include "base/Relogio.h"

namespace vantor {

// A new agenda on `relogio`, which must outlive it. The composition root
// makes the program's one, on the system clock.
std::unique_ptr<Agenda> xoCriarAgendaWx(Relogio& relogio);

}  // namespace vantor
