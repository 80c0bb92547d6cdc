#pragma once

// The support session's one task worker (a backup, an action on the customer's
// systems, a component update, the app download): only one task at a time,
// run on the program's `tarefa` sequence (base/Sequencias.h) under the
// worker's life (base/Vida.h).
//
// Thread rules: xlIniciar, xReservar, xTerminar and xJuntar on the UI thread;
// the states may be read from any thread. The work runs on the sequence and
// reads `xoCancelar()`; it posts its end back to the UI thread, where the
// task's owner calls xTerminar.

#include <atomic>
#include <functional>

#include "base/FilaTarefas.h"
#include "base/Vida.h"

namespace vantor {

class TarefaJanela {
 public:
  // `sequencia` must outlive this object.
  explicit TarefaJanela(FilaTarefas& sequencia) : sequencia(sequencia) {}
  TarefaJanela(const TarefaJanela&) = delete;
  TarefaJanela& operator=(const TarefaJanela&) = delete;
  // The life of the work ends: a task still queued never runs, one under
  // way is cancelled and waited for.
  ~TarefaJanela() = default;

  // False, and nothing started, while a task is under way. Otherwise marks
  // the task under way and its worker busy, clears the cancellation and
  // queues `trabalho` on the sequence; the worker is idle again once it ran.
  bool xlIniciar(std::function<void()> trabalho);
  // The task's end handler: no task under way any more.
  void xTerminar() { emAndamento = false; }
  // Holds the task slot without a worker (a question between two steps of
  // one task), or gives it back.
  void xReservar(bool reservar) { emAndamento = reservar; }
  // Asks the work to stop (the shut-down).
  void xCancelar() { vida.xCancelar(); }
  // Waits for the work, if any.
  void xJuntar() { vida.xEsperar(); }

  bool xlEmAndamento() const { return emAndamento; }
  bool xlOcupada() const;
  bool xlCancelada() const { return vida.xlCancelada(); }
  // What the work reads to know it must stop; valid while this object lives.
  const std::atomic<bool>* xoCancelar() const { return vida.xoFicha().xoCancelar(); }

  // The work is over although its worker has not returned yet (an end
  // handler that the work's last step posted); tests also play a task or a
  // worker with these.
  void xDefinirEmAndamento(bool valor) { emAndamento = valor; }
  void xDefinirOcupada(bool valor) { ocupadaDefinida = valor ? 1 : 0; }

 private:
  FilaTarefas& sequencia;
  std::atomic<bool> emAndamento{false};
  // What xDefinirOcupada said since the last start (-1: nothing; the life
  // tells).
  std::atomic<int> ocupadaDefinida{-1};
  // Last: it ends first, before anything the work may reach.
  Vida vida;
};

}  // namespace vantor
