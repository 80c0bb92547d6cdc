#pragma once

// The program's one GLib sequence: the desktop's D-Bus clients (the screen
// cast portal's session, the idle inhibition, the package service) make
// their calls and take their signals on it. Made once by the program's
// start-up and handed to each of them; see midia/linux/ChamadasGlib.h for
// how an owner calls on it.
//
// Thread rules: xExecutar and xPostar from any thread; the object is
// destroyed on a thread of its own, after every owner that calls on it.

#include <gio/gio.h>

#include <functional>
#include <mutex>

#include "base/Fila.h"

namespace vantor {

class SequenciaGlib final : public Fila {
 public:
  SequenciaGlib();
  // xParar, then frees the context.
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
  // own thread it only ends the loop; the destructor then waits. The owner
  // calls it from one thread at a time.
  void xParar();

  ParadaFila xoParada() const override { return ParadaFila::executaPendentes; }
  bool xlNaFila() const override;

 private:
  // Queues `acao` unless the thread has ended; false then.
  bool xlAdicionar(std::function<void()> acao);

  GMainContext* contexto = nullptr;
  GMainLoop* laco = nullptr;
  // A thread of our own: GLib delivers D-Bus replies and signals only to a
  // context that is iterated.
  GThread* linha = nullptr;
  // Guards `terminada`, and the queueing against the thread's last look.
  std::mutex trava;
  // The thread iterates the context no more.
  bool terminada = false;
  // Owner's side: the loop was told to end.
  bool pararPedido = false;
};

}  // namespace vantor
