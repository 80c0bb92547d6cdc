#pragma once

// Posting back as a test runs it: what is posted (from any thread) waits in
// a queue until the test runs it on its own thread with xExecutar.

#include <deque>
#include <functional>
#include <mutex>
#include <utility>

#include "base/Postagem.h"

namespace vantor::testes {

class PostagemTeste final : public Postagem {
 public:
  void xPostar(std::function<void()> acao) const override {
    std::lock_guard<std::mutex> guarda(trava_);
    if (!encerrada_) fila_.push_back(std::move(acao));
  }
  void xEncerrar() override {
    std::lock_guard<std::mutex> guarda(trava_);
    encerrada_ = true;
    fila_.clear();
  }

  // Runs what was posted, what it posts in turn included; how many ran.
  int xnExecutar() {
    int feitas = 0;
    for (;;) {
      std::function<void()> acao;
      {
        std::lock_guard<std::mutex> guarda(trava_);
        if (fila_.empty()) return feitas;
        acao = std::move(fila_.front());
        fila_.pop_front();
      }
      acao();
      ++feitas;
    }
  }

  bool xlEncerrada() const {
    std::lock_guard<std::mutex> guarda(trava_);
    return encerrada_;
  }

 private:
  mutable std::mutex trava_;
  mutable std::deque<std::function<void()>> fila_;
  bool encerrada_ = false;
};

}  // namespace vantor::testes
