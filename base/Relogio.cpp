/*
 * Implements the clock that the rest of the program is handed, over the standard steady and system
 * clocks, with waits passed on to xEsperarInterrompivel.
 */
#include "base/Relogio.h"

#include <chrono>

#include "base/Tempo.h"

namespace vantor {

namespace {

class RelogioSistema final : public Relogio {
 public:
  std::int64_t xnAgoraMs() override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  std::int64_t xnAgoraParedeSegundos() override {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  }
  void xEsperar(int milissegundos, const std::atomic<bool>& cancelar) override {
    xEsperarInterrompivel(milissegundos, &cancelar);
  }
};

}  // namespace

// xEsperar takes a reference, so a null pointer is replaced by a static flag that stays false.
void Relogio::xPausar(int milissegundos, const std::atomic<bool>* cancelar) {
  static const std::atomic<bool> nunca{false};
  xEsperar(milissegundos, cancelar != nullptr ? *cancelar : nunca);
}

// Built on the first call; C++ makes that initialization safe between threads.
Relogio& xoRelogioSistema() {
  static RelogioSistema relogio;
  return relogio;
}

}  // namespace vantor
