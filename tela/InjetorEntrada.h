#pragma once

#include "tela/ComandoEntrada.h"
#include "tela/InjecaoEntrada.h"

namespace vantor {

// Injects the attendant's commands as real pointer and keyboard input, for
// one connection. Made by TelaLocal::xoNovoInjetor.
//
// Every key and button pressed through an injector is remembered and
// released by "soltar", by xSoltarTudo and when the injector is destroyed,
// so a connection that ends mid-drag or with a key held leaves nothing down.
//
// Threads: calls may come from any thread (the data channel's, the engine's
// task thread); they are serialised inside. The injector owns its own
// connection to the display.
class InjetorEntrada {
 public:
  virtual ~InjetorEntrada() = default;

  // Sends the events of one command (xoMontarEntradas) and returns how many
  // were injected; 0 for a command without events. "soltar" also releases
  // every key and button still held through this injector.
  virtual int xnExecutar(const ComandoEntrada& comando, const MapaEntrada* mapa) = 0;
  // Releases every key and button still held through this injector.
  virtual void xSoltarTudo() = 0;
};

}  // namespace vantor
