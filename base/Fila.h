#pragma once

// A queue of calls: one thread runs what is put on it, one call at a time,
// in order. The program's kinds: an engine's tasks (FilaTarefas), a WebRTC
// connection's events (midia/DespachoRtc), the desktop's D-Bus clients
// (midia/linux/SequenciaGlib) and the calls posted back to the UI thread
// (Postagem). Each names at its declaration what its stop does with the
// calls still queued, and tells whether its caller runs on it: a call that
// waits for what only the queue's thread can do asks xlPodeEsperar first,
// for on that thread it would wait for itself.
//
// Whatever the stop rule, what an owner puts on a queue goes through its
// life (base/Vida.h): a call still queued when its owner is gone never runs.

namespace vantor {

// What stopping a queue does with the calls still in it. What is added
// after the stop is dropped (by the GLib sequence once it drained, for
// GIO's own replies still come while it does).
enum class ParadaFila {
  // They still run, in order, before its thread ends.
  executaPendentes,
  // They are dropped unrun.
  descartaPendentes,
};

class Fila {
 public:
  virtual ~Fila() = default;

  virtual ParadaFila xoParada() const = 0;
  // The caller runs on the queue's thread (in one of its calls).
  virtual bool xlNaFila() const = 0;

  // For a call about to wait for the queue's thread: true off it; on it,
  // false, with the refusal of `onde` logged (it would wait for itself).
  bool xlPodeEsperar(const char* onde) const;
};

}  // namespace vantor
