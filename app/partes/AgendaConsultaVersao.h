#pragma once

// When the program asks the support server for its published version: the
// first time `primeiraMs` (20 s in the program) after the first tick with the
// connection authenticated, then every 6 hours; a query that falls due while the previous one still
// runs waits for a later tick. Pure: the window's clock and state are passed
// in.

#include <cstdint>

namespace vantor {

class AgendaConsultaVersao {
 public:
  static constexpr std::int64_t kPrimeiraMs = 20000;
  static constexpr std::int64_t kIntervaloMs = 21600000;

  explicit AgendaConsultaVersao(std::int64_t primeiraMs = kPrimeiraMs) : primeiraMs(primeiraMs) {}

  // One tick at `agora` (ms): true when a query starts now.
  bool xlConsultarAgora(std::int64_t agora, bool autenticado, bool consultando) {
    if (!autenticado) return false;
    if (proxima == 0) {
      proxima = agora + primeiraMs;
      return false;
    }
    if (agora < proxima || consultando) return false;
    proxima = agora + kIntervaloMs;
    return true;
  }
  // When the next query falls due (0: not scheduled yet).
  std::int64_t xnProxima() const { return proxima; }

 private:
  std::int64_t primeiraMs;
  std::int64_t proxima = 0;
};

}  // namespace vantor
