#include "base/FilaTarefas.h"

#include <utility>

namespace vantor {

FilaTarefas::FilaTarefas() : trabalhador([this] { xTrabalhar(); }) {}

FilaTarefas::~FilaTarefas() { xParar(); }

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
  if (trabalhador.joinable() && trabalhador.get_id() != std::this_thread::get_id()) {
    trabalhador.join();
  }
}

void FilaTarefas::xTrabalhar() {
  for (;;) {
    std::function<void()> tarefa;
    {
      std::unique_lock<std::mutex> trava(mutex);
      condicao.wait(trava, [this] { return parada || !tarefas.empty(); });
      if (tarefas.empty()) return;  // stopped and drained
      tarefa = std::move(tarefas.front());
      tarefas.pop_front();
    }
    tarefa();
  }
}

}  // namespace vantor
