#pragma once

#include <X11/Xlib.h>

#include <string>

namespace vantor {

// An owned connection to an X display. Errors of the requests made on it are
// recorded here instead of reaching Xlib's default handler (which would end
// the process); xlSincronizar tells whether any arrived.
class ConexaoX11 {
 public:
  explicit ConexaoX11(const std::string& nome);
  ~ConexaoX11();
  ConexaoX11(const ConexaoX11&) = delete;
  ConexaoX11& operator=(const ConexaoX11&) = delete;

  Display* xoDisplay() const { return display; }
  explicit operator bool() const { return display != nullptr; }
  // XSync, then true when no request since the previous call failed.
  bool xlSincronizar();

 private:
  Display* display = nullptr;
};

// The text for an unreachable display.
std::string xaErroAbrirDisplay(const std::string& nome);

}  // namespace vantor
