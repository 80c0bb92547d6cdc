#pragma once

// The program's one GLib sequence: the desktop's D-Bus clients (the screen
// cast portal's session, the idle inhibition) make their calls and take
// their signals on it. Made once by the program's start-up and handed to
// each of them; see midia/linux/ChamadasGlib.h for how an owner calls on it.
//
// Thread rules: xExecutar and xPostar from any thread; xParar from one
// thread at a time. The object is destroyed after every owner that calls on
// it, on any thread: on its own (by one of its calls, or by what a call
// held), its thread drains and ends alone, touching nothing of the object.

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

  // The same without waiting for it; dropped once the sequence stopped.
  void xPostar(std::function<void()> acao);

  // Ends the loop once what is queued ran (replies and signals still
  // queued included), and waits for its thread to end. From the sequence's
  // own thread it only ends the loop; the destructor then waits.
  void xParar();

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
