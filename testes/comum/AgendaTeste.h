#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>

#include "base/Agenda.h"
#include "testes/comum/RelogioTeste.h"

namespace vantor::testes {

// An agenda on a test clock: nothing runs until the test moves time with
// xAvancar, which runs every callback that falls due, in order of time and
// then of scheduling, with the clock set to each one's moment.
class AgendaTeste final : public Agenda {
 public:
  explicit AgendaTeste(RelogioTeste& relogio) : relogio_(relogio) {}

  Relogio& xoRelogio() override { return relogio_; }

  Id xnDepois(int milissegundos, std::function<void()> acao) override {
    return xnAgendar(std::max(0, milissegundos), 0, std::move(acao));
  }

  Id xnACada(int milissegundos, std::function<void()> acao) override {
    const int intervalo = std::max(1, milissegundos);
    return xnAgendar(intervalo, intervalo, std::move(acao));
  }

  void xCancelar(Id id) override { entradas_.erase(id); }

  // Moves the clock `milissegundos` ahead, running what falls due meanwhile.
  void xAvancar(std::int64_t milissegundos) {
    const std::int64_t fim = relogio_.xnAgoraMs() + milissegundos;
    for (;;) {
      auto proxima = entradas_.end();
      for (auto it = entradas_.begin(); it != entradas_.end(); ++it) {
        if (it->second.quando <= fim &&
            (proxima == entradas_.end() || it->second.quando < proxima->second.quando)) {
          proxima = it;
        }
      }
      if (proxima == entradas_.end()) break;
      relogio_.xAvancar(std::max<std::int64_t>(0, proxima->second.quando - relogio_.xnAgoraMs()));
      std::function<void()> acao = proxima->second.acao;
      if (proxima->second.intervalo > 0) {
        proxima->second.quando += proxima->second.intervalo;
      } else {
        entradas_.erase(proxima);
      }
      acao();
    }
    relogio_.xAvancar(std::max<std::int64_t>(0, fim - relogio_.xnAgoraMs()));
  }

  // How many callbacks are scheduled now.
  std::size_t xnPendentes() const { return entradas_.size(); }

 private:
  struct Entrada {
    std::int64_t quando;
    int intervalo;
    std::function<void()> acao;
  };

  Id xnAgendar(int atraso, int intervalo, std::function<void()> acao) {
    const Id id = ++ultimo_;
    entradas_.emplace(id, Entrada{relogio_.xnAgoraMs() + atraso, intervalo, std::move(acao)});
    return id;
  }

  RelogioTeste& relogio_;
  Id ultimo_ = 0;
  // Ordered by id, so equal times run in the order they were scheduled.
  std::map<Id, Entrada> entradas_;
};

}  // namespace vantor::testes
