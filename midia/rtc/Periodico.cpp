/*
 * Runs a step on a thread of its own, with one atomic flag passed to each wait and read again
 * before each step.
 */
#include "midia/rtc/Periodico.h"

namespace vantor::rtcgst {

void Periodico::xIniciar(Relogio& relogio, int intervalo, std::function<void()> passo) {
  if (thread.joinable()) return;
  parar = false;
  thread = std::thread([this, &relogio, intervalo, passo = std::move(passo)] {
    for (;;) {
      relogio.xEsperar(intervalo, parar);
      if (parar.load()) return;
      passo();
    }
  });
}

void Periodico::xParar() {
  // Set first, or the join would wait for a loop that never ends.
  parar = true;
  if (thread.joinable()) thread.join();
}

}  // namespace vantor::rtcgst
