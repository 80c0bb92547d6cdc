#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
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

  // The wall clock starts at the system's and moves with xAvancar and the
  // waits (whole seconds of the monotonic time moved), or is set.
  std::int64_t xnAgoraParedeSegundos() override {
    return paredeInicial_.load() + (agora_.load() - agoraInicial_.load()) / 1000;
  }
  void xDefinirParede(std::int64_t segundos) {
    paredeInicial_ = segundos;
    agoraInicial_ = agora_.load();
  }

  void xAvancar(std::int64_t milissegundos) { agora_ += milissegundos; }

  std::vector<int> xoEsperas() {
    std::lock_guard<std::mutex> guarda(trava_);
    return esperas_;
  }

 private:
  std::atomic<std::int64_t> agora_{1000000};
  std::atomic<std::int64_t> agoraInicial_{1000000};
  std::atomic<std::int64_t> paredeInicial_{static_cast<std::int64_t>(std::time(nullptr))};
  std::mutex trava_;
  std::vector<int> esperas_;
};

}  // namespace vantor::testes
