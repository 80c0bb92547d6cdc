#pragma once

// A ring-tone player for tests of the voice part: counts the rings and
// whether one plays, from any thread.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "voz/TocadorToque.h"

namespace vantor::testes {

struct EstadoSom {
  std::atomic<int> toques{0};
  std::atomic<bool> tocando{false};
};

class TocadorFalso : public TocadorToque {
 public:
  explicit TocadorFalso(std::shared_ptr<EstadoSom> e) : e(std::move(e)) {}
  bool xlTocar(const std::vector<uint8_t>& wav, std::string&) override {
    ++e->toques;
    e->tocando = !wav.empty();
    return e->tocando;
  }
  void xParar() override { e->tocando = false; }
  bool xlTocando() const override { return e->tocando; }

 private:
  std::shared_ptr<EstadoSom> e;
};

}  // namespace vantor::testes
