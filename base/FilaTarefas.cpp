#include "base/FilaTarefas.h"

#include <utility>

namespace vantor {

namespace {

// The worker's own record, on its stack: its queue, and what is left to run
// once a task destroyed that queue.
struct Trabalho {
  const FilaTarefas* fila = nullptr;
  bool filaDestruida = false;
  std::deque<std::function<void()>> restantes;
};

// The record of the worker this thread is (none on other threads).
thread_local Trabalho* trabalhoDaThread = nullptr;

}  // namespace

FilaTarefas::FilaTarefas() : trabalhador([this] { xTrabalhar(); }) {}

FilaTarefas::~FilaTarefas() {
  if (!xlNaFila()) {
    xParar();
    return;
  }
  // One of our own tasks: the worker takes what is queued and lets go of us.
  std::deque<std::function<void()>> restantes;
  {
    std::lock_guard<std::mutex> trava(mutex);
    parada = true;
    restantes.swap(tarefas);
  }
  trabalhoDaThread->restantes = std::move(restantes);
  trabalhoDaThread->filaDestruida = true;
  trabalhoDaThread->fila = nullptr;
  trabalhador.detach();
}

bool FilaTarefas::xlNaFila() const {
  return trabalhoDaThread != nullptr && trabalhoDaThread->fila == this;
}

void FilaTarefas::xAdicionar(std::function<void()> tarefa) {
  {
    std::lock_guard<std::mutex> trava(mutex);
    if (parada) return;  // dropped: destroyed with the argument
    tarefas.push_back(std::move(tarefa));
  }
  condicao.notify_one();
}

void FilaTarefas::xParar() {
  {
    std::lock_guard<std::mutex> trava(mutex);
    parada = true;
  }
  condicao.notify_one();
  if (trabalhador.joinable() && !xlNaFila()) trabalhador.join();
}

void FilaTarefas::xTrabalhar() {
  Trabalho trabalho;
  trabalho.fila = this;
  trabalhoDaThread = &trabalho;
  for (;;) {
    std::function<void()> tarefa;
    {
      std::unique_lock<std::mutex> trava(mutex);
      condicao.wait(trava, [this] { return parada || !tarefas.empty(); });
      if (tarefas.empty()) break;  // stopped and drained
      tarefa = std::move(tarefas.front());
      tarefas.pop_front();
    }
    tarefa();
    // What the task held may be the queue's last owner too.
    tarefa = nullptr;
    if (trabalho.filaDestruida) break;
  }
  // The queue is gone (from here on, nothing of it is touched): what was
  // queued before its end still runs, in order.
  while (!trabalho.restantes.empty()) {
    std::function<void()> tarefa = std::move(trabalho.restantes.front());
    trabalho.restantes.pop_front();
    tarefa();
  }
  trabalhoDaThread = nullptr;
}

}  // namespace vantor
