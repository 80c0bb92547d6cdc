#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "base/Relogio.h"

namespace vantor::testes {

// A clock that only moves when told: by xAvancar, or by a whole wait at once
// (each wait is recorded). Code under test thus runs its time limits and
// waits without sleeping.
class RelogioTeste final : public Relogio {
 public:
  std::int64_t xnAgoraMs() override { return agora_.load(); }

  void xEsperar(int milissegundos, const std::atomic<bool>& cancelar) override {
    {
      std::lock_guard<std::mutex> guarda(trava_);
      esperas_.push_back(milissegundos);
    }
    if (!cancelar.load()) agora_ += milissegundos;
  }

  void xAvancar(std::int64_t milissegundos) { agora_ += milissegundos; }

  std::vector<int> xoEsperas() {
    std::lock_guard<std::mutex> guarda(trava_);
    return esperas_;
  }

 private:
  std::atomic<std::int64_t> agora_{1000000};
  std::mutex trava_;
  std::vector<int> esperas_;
};

}  // namespace vantor::testes
