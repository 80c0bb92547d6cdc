#pragma once

// The remote-screen engine's part that keeps the customer's screen awake
// while a share runs: an inhibition taken when a transmission starts and
// released when it stops, whatever ends it. Without an inhibitor it does
// nothing; when the desktop cannot be asked, one `aviso` per share says the
// screen may still lock or blank.
//
// Threads: xAoTransmissao may come from any thread (the transmitter when a
// share starts or stops, the engine's task thread when a connection
// closes); calls are serialised. Destruction releases what is held.

#include <memory>
#include <mutex>

#include "tela/InibidorOcio.h"

namespace vantor {

class TelaAcordada {
 public:
  explicit TelaAcordada(std::shared_ptr<InibidorOcio> inibidor);
  ~TelaAcordada();
  TelaAcordada(const TelaAcordada&) = delete;
  TelaAcordada& operator=(const TelaAcordada&) = delete;

  // The transmission started (take, once) or stopped (release).
  void xAoTransmissao(bool ligada);
  // Whether an inhibition is in force.
  bool xlInibindo() const;

  static constexpr const char* kMotivo = "Compartilhamento da tela com o suporte";

 private:
  const std::shared_ptr<InibidorOcio> inibidor;
  mutable std::mutex mutex;
  std::unique_ptr<InibidorOcio::Inibicao> inibicao;
};

}  // namespace vantor
