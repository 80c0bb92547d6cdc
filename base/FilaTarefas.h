#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "base/Fila.h"

namespace vantor {

// One worker thread that runs queued tasks one at a time, in the order in
// which they were added. An engine changes its own state only from tasks of
// its queue, so that state needs no lock of its own.
//
// Stopping (xParar or the destructor) refuses new tasks but still runs every
// task queued before the stop; a task added afterwards, also by a task that
// runs during that drain, is dropped without running.
class FilaTarefas final : public Fila {
 public:
  FilaTarefas();
  // Stops the queue and returns once the worker ended. Destroyed by one of
  // its own tasks (its owner went with it), it cannot wait for itself: the
  // worker runs what was queued after that task returns and then ends on
  // its own, touching nothing of the queue.
  ~FilaTarefas() override;
  FilaTarefas(const FilaTarefas&) = delete;
  FilaTarefas& operator=(const FilaTarefas&) = delete;

  // Callable from any thread, including from inside a running task.
  void xAdicionar(std::function<void()> tarefa);

  // Stops the queue early: refuses new tasks, lets the worker run what is
  // queued and waits for it to end. Called from one of the queue's own tasks
  // it only refuses new tasks (the worker cannot wait for itself); the
  // destructor then waits. The owner calls it from one thread at a time.
  void xParar();

  ParadaFila xoParada() const override { return ParadaFila::executaPendentes; }
  bool xlNaFila() const override;

 private:
  void xTrabalhar();

  std::mutex mutex;
  std::condition_variable condicao;
  std::deque<std::function<void()>> tarefas;
  bool parada = false;
  // The queue's one thread: what runs its tasks in order, off the callers' threads.
  std::thread trabalhador;
};

}  // namespace vantor
