/*
 * Queues one task at a time and tells whether its worker is busy.
 */
#include "app/sessao/TarefaJanela.h"

#include <utility>

#include "base/ThreadUi.h"

namespace vantor {

bool TarefaJanela::xlIniciar(std::function<void()> trabalho) {
  xExigirThreadUi("TarefaJanela::xlIniciar");
  if (emAndamento) return false;
  emAndamento = true;
  // Drops what xDefinirOcupada last said; a leftover 0 would report the new worker as idle.
  ocupadaDefinida = -1;
  vida.xRetomar();
  sequencia.xAdicionar(vida.xoFicha().xoTarefa(std::move(trabalho)));
  return true;
}

bool TarefaJanela::xlOcupada() const {
  const int definida = ocupadaDefinida;
  return definida >= 0 ? definida == 1 : vida.xlOcupada();
}

}  // namespace vantor
