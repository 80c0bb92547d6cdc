#pragma once

// The life token: how work handed to a sequence (a FilaTarefas) and the calls
// it posts back learn that their owner is gone. An owner keeps one `Vida` as
// a member and gives each task and each call it posts a `Ficha` of it,
// through xoTarefa and xoGuardar; ending the life (xEncerrar, or the
// destructor) cancels them all at once: a task still queued never runs, a
// call still posted never runs, and one running on another thread is waited
// for, so nothing of the owner is touched after it. That is the program's
// one liveness idiom; no owner keeps a flag or a join of its own for it.
//
// Thread rules: a Vida is ended by its owner from one thread at a time,
// usually as its first step of destruction (a Vida declared as the owner's
// last member is destroyed first); everything else, and every Ficha, may be
// used from any thread. A task or call ends its own owner's life without
// waiting for itself. A guarded call that waits for the owner's thread while
// that thread ends the life deadlocks: guarded calls never block on it.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "base/Postagem.h"

namespace vantor {

namespace detalhe {
struct EstadoVida {
  // Set by xCancelar and by the end: what the work polls (the services that
  // take a `const std::atomic<bool>*` cancellation flag read it).
  std::atomic<bool> cancelada{false};
  std::mutex trava;
  std::condition_variable mudou;
  bool encerrada = false;
  int pendentes = 0;                        // tasks queued or running
  std::vector<std::thread::id> executando;  // one entry per guarded call under way
};
}  // namespace detalhe

class Ficha;

class Vida {
 public:
  Vida();
  // xEncerrar.
  ~Vida();
  Vida(const Vida&) = delete;
  Vida& operator=(const Vida&) = delete;

  Ficha xoFicha() const;

  // Asks the work to stop (its cancellation flag); what it posts back still
  // runs while the life lasts.
  void xCancelar();
  // Clears the cancellation for the next piece of work (a life already
  // ended stays ended and cancelled).
  void xRetomar();
  // Cancels, drops every task still queued and every call not yet run, and
  // returns once no guarded call of this life runs on another thread. Once
  // ended, a life stays ended; a second call returns at once.
  void xEncerrar();

  bool xlCancelada() const;
  bool xlEncerrada() const;
  // A task handed out by xoTarefa is queued or running (it stops counting
  // once it ran or was dropped).
  bool xlOcupada() const;
  // Waits until no task of this life is queued or running; never from one of
  // them.
  void xEsperar() const;

 private:
  std::shared_ptr<detalhe::EstadoVida> estado;
};

// A copyable token of one life, for the work and its calls.
class Ficha {
 public:
  // Cancelled, or the life ended.
  bool xlCancelada() const { return estado->cancelada.load(); }
  // The cancellation flag for the services that take one; it lives as long
  // as this token (or a copy of it).
  const std::atomic<bool>* xoCancelar() const { return &estado->cancelada; }

  // `tarefa` wrapped for a sequence: the life counts it as pending (xlOcupada)
  // from now until it ran or was destroyed unrun, and it runs only while the
  // life lasts (then the end waits for it). Run once.
  std::function<void()> xoTarefa(std::function<void()> tarefa) const;
  // `acao` wrapped to run only while the life lasts (the end waits for it
  // when it runs on another thread); not counted as pending.
  std::function<void()> xoGuardar(std::function<void()> acao) const;
  // Posting back to the UI thread: `acao` guarded by this life, through
  // `postagem` (which drops it too once its target is gone).
  void xPostar(const Postagem& postagem, std::function<void()> acao) const {
    postagem.xPostar(xoGuardar(std::move(acao)));
  }

 private:
  friend class Vida;
  explicit Ficha(std::shared_ptr<detalhe::EstadoVida> estado) : estado(std::move(estado)) {}

  std::shared_ptr<detalhe::EstadoVida> estado;
};

}  // namespace vantor
