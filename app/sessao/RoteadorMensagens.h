#pragma once

// Where the server's messages go: the parts plugged into the main window
// and the support session register, while they are built, the message types
// they handle ("erro" messages by their code, exactly or by its beginning,
// and those no such handler takes); the session hands on every message. A
// message reaches each handler of its type in the order they were
// registered. UI thread only, like the messages it hands on; a handler lives
// as long as the router.

#include <functional>
#include <string>
#include <vector>

#include "servidor/RegistrosServidor.h"

namespace vantor {

class RoteadorMensagens {
 public:
  using Tratador = std::function<void(const MensagemServidor&)>;

  // An empty handler or code is not registered, nor is "erro" by type (its
  // handlers go by code).
  // Every message of `tipo`.
  void xRegistrar(TipoMensagem tipo, Tratador tratador);
  // "erro" messages whose code is `codigo`, or begins with `prefixo`.
  void xRegistrarErro(std::string codigo, Tratador tratador);
  void xRegistrarErrosComPrefixo(std::string prefixo, Tratador tratador);
  // "erro" messages that no handler by code or prefix takes.
  void xRegistrarErrosRestantes(Tratador tratador);
  // Every "erro" message, before its handlers and whoever takes it; it is
  // not the message's destination (a log of each, say).
  void xRegistrarTodosErros(Tratador tratador);

  // Hands `msg` to its handlers; false when it has none (nothing ran).
  bool xlEntregar(const MensagemServidor& msg) const;

 private:
  struct Registro {
    TipoMensagem tipo = TipoMensagem::ping;
    std::string codigo;  // "erro" only
    bool prefixo = false;
    bool restante = false;  // "erro" no handler by code takes
    bool todos = false;     // every "erro", before the others
    Tratador tratador;
  };
  bool xlAtende(const Registro& r, const MensagemServidor& msg) const;

  std::vector<Registro> registros;
};

}  // namespace vantor
