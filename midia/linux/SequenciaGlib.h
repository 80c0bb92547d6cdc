#pragma once

// The program's one GLib sequence: the desktop's D-Bus clients (the screen
// cast portal's session, the idle inhibition) make their calls and take
// their signals on it. Made once by the program's start-up and handed to
// each of them; see midia/linux/ChamadasGlib.h for how an owner calls on it.
//
// Thread rules: xExecutar, xlPostar and the operations from any thread;
// xParar from one thread at a time. The object is destroyed after every
// owner that calls on it, on any thread: on its own (by one of its calls,
// or by what a call held), its thread drains and ends alone, touching
// nothing of the object. No wait on the sequence outlasts its stop: what
// was queued still runs, the open operations are cancelled and called back,
// and what comes after is refused at once.

#include <gio/gio.h>

#include <functional>
#include <memory>

#include "base/Fila.h"

namespace vantor {

class SequenciaGlib final : public Fila {
 public:
  SequenciaGlib();
  // xParar, then frees the context (on its own thread, that goes with the
  // thread's end).
  ~SequenciaGlib() override;
  SequenciaGlib(const SequenciaGlib&) = delete;
  SequenciaGlib& operator=(const SequenciaGlib&) = delete;

  // Runs `acao` on the sequence's thread, its context being that thread's
  // default (so what GIO starts there answers there), and returns once it
  // ran. From the sequence's own thread it runs at once. Once the sequence
  // stopped, nothing could run it: it is refused at once, and logged.
  void xExecutar(const std::function<void()>& acao);

  // The same without waiting for it. False once the sequence stopped: then
  // `acao` was dropped unrun (destroyed with what it held) and the caller
  // undoes what it counted on it.
  bool xlPostar(std::function<void()> acao);

  // A GIO operation started on the sequence whose callback comes later
  // through its context (a D-Bus call), `cancelavel` being its own. The
  // stop cancels the operations still open and waits for their callbacks,
  // which GIO brings soon after the cancellation: none is left to a context
  // nobody iterates. xlAbrirOperacao before the start (false once the
  // sequence is stopping: not to be started), xFecharOperacao in its
  // callback.
  bool xlAbrirOperacao(GCancellable* cancelavel);
  void xFecharOperacao(GCancellable* cancelavel);

  // Ends the loop once what is queued ran (replies and signals still
  // queued included) and the open operations called back, and waits for
  // its thread to end. From the sequence's own thread it only ends the
  // loop; the destructor then waits.
  void xParar();

  // The thread iterates the context no more: nothing queued or answered on
  // the sequence runs from here on.
  bool xlParada() const;

  ParadaFila xoParada() const override { return ParadaFila::executaPendentes; }
  bool xlNaFila() const override;

 private:
  // What the thread reads, shared with it: destroyed on its own thread, the
  // object leaves it to the thread.
  struct Estado;

  std::shared_ptr<Estado> estado;
  // A thread of our own: GLib delivers D-Bus replies and signals only to a
  // context that is iterated.
  GThread* linha = nullptr;
  // Owner's side: the loop was told to end.
  bool pararPedido = false;
};

}  // namespace vantor
