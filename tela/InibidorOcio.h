#pragma once

// Keeps the desktop from locking or blanking the screen for inactivity
// while the attendant works on it (the customer may not touch the computer
// for a long time during a support call). The real one speaks D-Bus: the
// desktop portal's Inhibit ("idle") on Wayland, org.freedesktop.ScreenSaver
// on X11 (tela/wayland/InibidorOcioDbus.h); tests use a double. The
// remote-screen engine takes one in its environment and holds an inhibition
// while a share runs (tela/TelaAcordada.h).
//
// Threads: xoInibir may be called on any thread and blocks for at most a
// few seconds (bus calls with a time limit); an inhibition may be released
// (destroyed) on any thread, also after its inhibitor is gone.

#include <memory>
#include <string>

namespace vantor {

class InibidorOcio {
 public:
  // One inhibition in force; the desktop may lock and blank again once it
  // is destroyed. The release call is made and the bus connection that took
  // the inhibition closes (the portal, like the usual screen saver
  // services, drops what a closed connection held).
  class Inibicao {
   public:
    virtual ~Inibicao() = default;
    // How it was taken and what the desktop said, for the log ("portal da
    // área de trabalho: o desktop aceitou (resposta 0)", ...).
    virtual std::string xaMeio() const = 0;
    // False when the desktop took the request but never said it holds.
    virtual bool xlConfirmada() const { return true; }
  };

  virtual ~InibidorOcio() = default;

  // Asks the desktop not to lock or blank the screen for inactivity,
  // `motivo` being the text it may show. Null with the reason in erro when
  // no way to ask is available (no portal with Inhibit, no screen saver
  // service) or every one refused.
  virtual std::unique_ptr<Inibicao> xoInibir(const std::string& motivo, std::string& erro) = 0;
};

}  // namespace vantor
