#pragma once

// Stand-in for the system calls behind a thread's priority: answers the
// limits it is given, refuses the means it is told to, records every call
// ("limites <tid>", "<means> <value> <tid>"). Thread-safe; each thread has a
// tid of its own, 1000 and up in the order threads first ask.

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "midia/PrioridadeThreads.h"

namespace vantor::testes {

class SistemaPrioridadeFalso : public SistemaPrioridade {
 public:
  LimitesPrioridade limites;
  std::vector<MeioPrioridade> recusados;

  int64_t xnTidAtual() override {
    // Per thread, not per std::thread::id: a joined thread's id is reused.
    static std::atomic<int64_t> proximo{1000};
    thread_local const int64_t tid = proximo++;
    return tid;
  }
  LimitesPrioridade xoLimites(int64_t tid) override {
    std::lock_guard<std::mutex> trava(mutex);
    chamadas.push_back("limites " + std::to_string(tid));
    return limites;
  }
  bool xlAplicar(const TentativaPrioridade& t, int64_t tid, std::string& erro) override {
    std::lock_guard<std::mutex> trava(mutex);
    chamadas.push_back(std::to_string(static_cast<int>(t.meio)) + " " + std::to_string(t.valor) +
                       " " + std::to_string(tid));
    for (MeioPrioridade m : recusados) {
      if (m == t.meio) {
        erro = "recusado " + std::to_string(static_cast<int>(m));
        return false;
      }
    }
    return true;
  }
  std::vector<std::string> xoChamadas() {
    std::lock_guard<std::mutex> trava(mutex);
    return chamadas;
  }
  void xLimpar() {
    std::lock_guard<std::mutex> trava(mutex);
    chamadas.clear();
  }

 private:
  std::mutex mutex;
  std::vector<std::string> chamadas;
};

}  // namespace vantor::testes
