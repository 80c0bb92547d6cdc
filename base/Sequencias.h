#pragma once

// The program's named sequences: the work off the UI thread that no device
// paces runs on one of these, one task at a time each, in order; its owner
// hands every task and every call back through the token of its life
// (base/Vida.h), so that its end drops what is still queued or posted.
// The composition root makes them once (the application, before the
// enrolment dialog) and hands them down; the session makes its own when it
// is given none (its tests). Each sequence is a FilaTarefas: its worker
// thread starts with it, and its end runs (as dropped calls of ended
// lives) what is still queued.
//
// Thread rules: tasks may be added from any thread; the object is destroyed
// on the UI thread, after every owner that adds to it.

#include "base/FilaTarefas.h"

namespace vantor {

struct Sequencias {
  // The session's exclusive tasks (TarefaJanela): a backup, an action on the
  // customer's systems, a component update, the app download.
  FilaTarefas tarefa;
  // Requests to the support server beside a task: the published-version
  // query, the enrolment request.
  FilaTarefas consultas;
  // The opening checks of the maker's systems, beside a task.
  FilaTarefas conferencias;
  // The diagnostic ("Verificar"), beside a task and the opening checks.
  FilaTarefas diagnostico;
};

}  // namespace vantor
