#include "app/sessao/TarefaJanela.h"

#include "base/ThreadUi.h"

namespace vantor {

TarefaJanela::~TarefaJanela() { xJuntar(); }

bool TarefaJanela::xlIniciar(std::function<void()> trabalho) {
  xExigirThreadUi("TarefaJanela::xlIniciar");
  if (emAndamento) return false;
  xJuntar();
  emAndamento = true;
  ocupada = true;
  cancelar = false;
  thread = std::thread([this, trabalho = std::move(trabalho)] {
    if (trabalho) trabalho();
    ocupada = false;
  });
  return true;
}

void TarefaJanela::xJuntar() {
  if (thread.joinable()) thread.join();
}

}  // namespace vantor
