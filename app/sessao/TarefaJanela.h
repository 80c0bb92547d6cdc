#pragma once

// The support session's one task worker (a backup, an action on the customer's
// systems, a component update, the app download): only one task at a time.
//
// Thread rules: xlIniciar, xReservar, xTerminar and xJuntar on the UI thread;
// the flags may be read from any thread. The work runs on the worker and
// reads `xoCancelar()`; it posts its end back to the UI thread, where the
// task's owner calls xTerminar.

#include <atomic>
#include <functional>
#include <thread>

namespace vantor {

class TarefaJanela {
 public:
  TarefaJanela() = default;
  TarefaJanela(const TarefaJanela&) = delete;
  TarefaJanela& operator=(const TarefaJanela&) = delete;
  // Joins the worker.
  ~TarefaJanela();

  // False, and nothing started, while a task is under way. Otherwise joins
  // the previous worker, marks the task under way and its worker busy,
  // clears the cancellation and runs `trabalho` on a new worker, which marks
  // itself idle as its last step.
  bool xlIniciar(std::function<void()> trabalho);
  // The task's end handler: no task under way any more.
  void xTerminar() { emAndamento = false; }
  // Holds the task slot without a worker (a question between two steps of
  // one task), or gives it back.
  void xReservar(bool reservar) { emAndamento = reservar; }
  // Asks the work to stop (the shut-down).
  void xCancelar() { cancelar = true; }
  // Waits for the worker, if any.
  void xJuntar();

  bool xlEmAndamento() const { return emAndamento; }
  bool xlOcupada() const { return ocupada; }
  bool xlCancelada() const { return cancelar; }
  // What the work reads to know it must stop; valid while this object lives.
  const std::atomic<bool>* xoCancelar() const { return &cancelar; }

  // The work is over although its worker has not returned yet (an end
  // handler that the work's last step posted); tests also play a task or a
  // worker with these.
  void xDefinirEmAndamento(bool valor) { emAndamento = valor; }
  void xDefinirOcupada(bool valor) { ocupada = valor; }

 private:
  std::atomic<bool> emAndamento{false};
  std::atomic<bool> ocupada{false};
  std::atomic<bool> cancelar{false};
  std::thread thread;
};

}  // namespace vantor
