#include "tela/x11/ConexaoX11.h"

#include <cstdlib>
#include <mutex>
#include <unordered_map>

namespace vantor {

namespace {

// Xlib's error handler is one per process: ours records the errors of our
// own connections and hands every other one to the handler it replaced.
std::mutex mutexErros;
std::unordered_map<Display*, int> errosPorDisplay;
XErrorHandler tratadorAnterior = nullptr;
std::once_flag instalacao;

int xnTratarErro(Display* d, XErrorEvent* evento) {
  {
    std::lock_guard<std::mutex> trava(mutexErros);
    const auto it = errosPorDisplay.find(d);
    if (it != errosPorDisplay.end()) {
      it->second = evento->error_code;
      return 0;
    }
  }
  return tratadorAnterior ? tratadorAnterior(d, evento) : 0;
}

}  // namespace

ConexaoX11::ConexaoX11(const std::string& nome) {
  std::call_once(instalacao, [] { tratadorAnterior = XSetErrorHandler(xnTratarErro); });
  display = XOpenDisplay(nome.empty() ? nullptr : nome.c_str());
  if (display) {
    std::lock_guard<std::mutex> trava(mutexErros);
    errosPorDisplay[display] = 0;
  }
}

ConexaoX11::~ConexaoX11() {
  if (!display) return;
  XSync(display, False);
  {
    // Out of the table before the address can be reused by another opening.
    std::lock_guard<std::mutex> trava(mutexErros);
    errosPorDisplay.erase(display);
  }
  XCloseDisplay(display);
}

bool ConexaoX11::xlSincronizar() {
  XSync(display, False);
  std::lock_guard<std::mutex> trava(mutexErros);
  int& erro = errosPorDisplay[display];
  const bool ok = erro == 0;
  erro = 0;
  return ok;
}

std::string xaErroAbrirDisplay(const std::string& nome) {
  const char* ambiente = std::getenv("DISPLAY");
  const std::string qual = !nome.empty() ? nome : (ambiente ? ambiente : "");
  return "não foi possível abrir a tela X \"" + qual + "\"";
}

}  // namespace vantor
