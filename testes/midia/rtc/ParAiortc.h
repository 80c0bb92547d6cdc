#pragma once

// The aiortc peer of par_aiortc.py, started with /usr/bin/python3 and driven
// over its stdin/stdout (one JSON object a line).

#include <sys/types.h>
#include <nlohmann/json.hpp>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vantor::testes {

class ParAiortc {
 public:
  ParAiortc();
  ~ParAiortc();
  ParAiortc(const ParAiortc&) = delete;
  ParAiortc& operator=(const ParAiortc&) = delete;

  bool xlAtivo() const { return pid_ > 0; }
  // Any thread.
  void xEnviar(const nlohmann::json& comando);
  // Waits for the first event not yet taken that satisfies `condicao`, takes
  // it out and returns it; null when none came in time.
  nlohmann::json xoAguardar(const std::function<bool(const nlohmann::json&)>& condicao,
                            int milissegundos);
  nlohmann::json xoAguardarEvento(const std::string& ev, int milissegundos);
  // Every event so far that satisfies `condicao`, taken out.
  std::vector<nlohmann::json> xoTirar(const std::function<bool(const nlohmann::json&)>& condicao);
  // The peer disappears at once (SIGKILL).
  void xMatar();
  // The peer's process stops where it is (SIGSTOP): it reads nothing,
  // answers nothing, acknowledges nothing; xRetomar lets it go on.
  void xSuspender();
  void xRetomar();

 private:
  void xLer();

  pid_t pid_ = -1;
  int entrada_ = -1;
  int saida_ = -1;
  std::mutex mutexEscrita_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<nlohmann::json> eventos_;
  std::thread leitor_;
};

}  // namespace vantor::testes
