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

namespace vantor {

class SequenciaGlib {
 public:
  SequenciaGlib();
  ~SequenciaGlib();
  SequenciaGlib(const SequenciaGlib&) = delete;
  SequenciaGlib& operator=(const SequenciaGlib&) = delete;

  // Runs `acao` on the sequence's thread, its context being that thread's
  // default (so what GIO starts there answers there), and returns once it
  // ran. From the sequence's own thread it runs at once.
  void xExecutar(const std::function<void()>& acao);

  // The same without waiting for it.
  void xPostar(std::function<void()> acao);

 private:
  GMainContext* contexto = nullptr;
  GMainLoop* laco = nullptr;
  // A thread of our own: GLib delivers D-Bus replies and signals only to a
  // context that is iterated.
  GThread* linha = nullptr;
};

}  // namespace vantor
