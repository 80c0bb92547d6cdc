#pragma once

// The event thread of one WebRTC connection: whatever the library reports on
// its own threads is queued here and run one at a time, in order. Owners
// stop it with xParar; what is still queued then is dropped.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "base/Fila.h"

namespace vantor {

class DespachoRtc final : public Fila {
 public:
  DespachoRtc();
  ~DespachoRtc() override;  // xParar
  DespachoRtc(const DespachoRtc&) = delete;
  DespachoRtc& operator=(const DespachoRtc&) = delete;

  // Any thread; ignored once stopped.
  void xAdicionar(std::function<void()> tarefa);
  // Returns once no task is running (at once on the event thread itself).
  // Callers first withdraw what the tasks would call, under mutex().
  void xAguardarOcioso();
  // Drops what is queued, waits for the running task and ends the thread.
  // On the event thread itself the thread is left to end on its own.
  void xParar();
  bool xlNaThread() const { return std::this_thread::get_id() == idThread; }

  ParadaFila xoParada() const override { return ParadaFila::descartaPendentes; }
  bool xlNaFila() const override { return xlNaThread(); }

  // Guards what the owners' tasks read before they call out (their callbacks).
  std::mutex& mutex() { return estado_->mutex; }

 private:
  // Shared with the thread, which may outlive this object (see xParar).
  struct Estado {
    std::mutex mutex;
    std::condition_variable cv;
    std::condition_variable cvOcioso;
    std::deque<std::function<void()>> fila;
    bool parar = false;
    bool executando = false;
  };
  static void xLaco(std::shared_ptr<Estado> estado);

  std::shared_ptr<Estado> estado_;
  std::thread thread_;
  std::thread::id idThread;
};

}  // namespace vantor
