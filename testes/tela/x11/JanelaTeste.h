#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vantor {

// A window of the test's own on a display: painted with known pixels,
// receiving the pointer and keyboard events that reach it.
class JanelaTeste {
 public:
  // An override-redirect window at (x, y) of the root, mapped and focused.
  JanelaTeste(const std::string& display, int x, int y, int largura, int altura);
  ~JanelaTeste();
  JanelaTeste(const JanelaTeste&) = delete;
  JanelaTeste& operator=(const JanelaTeste&) = delete;

  Display* xoDisplay() const { return display; }
  Window xoJanela() const { return janela; }
  // Paints every pixel with cor(x, y) = 0xRRGGBB.
  void xPintar(const std::function<uint32_t(int, int)>& cor);
  // Gives the window a solid red 8 × 8 pointer with its hot spot at (0, 0).
  void xCursorVermelho();
  // Reads events until `pronto` holds for the events read so far (or 5 s
  // pass). Keyboard map changes are applied as they arrive.
  bool xlEsperar(const std::function<bool(const std::vector<XEvent>&)>& pronto);
  std::vector<XEvent>& xoEventos() { return eventos; }

 private:
  Display* display = nullptr;
  Window janela = 0;
  int largura = 0;
  int altura = 0;
  std::vector<XEvent> eventos;
};

}  // namespace vantor
