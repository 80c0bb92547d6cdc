#pragma once

// Waiting for a condition where no toolkit needs pumping (the window tests
// wait with testes/comum/gui/EsperaGui.h instead).

#include <chrono>
#include <thread>

namespace vantor::testes {

// Polls `condicao` every `passoMs` until it holds (true) or `ms` have passed
// (false).
template <typename F>
bool xlEsperar(F condicao, int ms = 15000, int passoMs = 5) {
  const auto fim = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!condicao()) {
    if (std::chrono::steady_clock::now() > fim) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(passoMs));
  }
  return true;
}

}  // namespace vantor::testes
