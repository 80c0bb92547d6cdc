/*
 * Looks at the start's check on each tick without blocking, takes its result once, and turns a
 * non-empty text into a notice on the status line.
 */
#include "app/partes/ComplementoElementosMidia.h"

#include <chrono>

#include "app/partes/AnfitriaoComplementos.h"

namespace vantor {

std::string xaAvisoElementosMidia(const std::string& falta) {
  return "As chamadas não vão funcionar neste computador: " + falta +
         ". Peça ao administrador para instalar.";
}

ComplementoElementosMidia::ComplementoElementosMidia(AnfitriaoComplementos& anfitriao,
                                                     std::shared_future<std::string> resultado)
    : janela(anfitriao), conferencia(std::move(resultado)) {}

void ComplementoElementosMidia::xTique(std::int64_t /*agora*/, bool /*aninhado*/) {
  // The zero wait only asks whether the result is there, so the UI thread does not stop for a slow
  // check.
  if (lida || !conferencia.valid() ||
      conferencia.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    return;
  }
  // Set before get(), which rethrows an exception the check ended with: later ticks then do not
  // read it again.
  lida = true;
  const std::string falta = conferencia.get();
  if (falta.empty()) return;
  janela.xDefinirAvisoStatus(xaAvisoElementosMidia(falta));
  janela.xAtualizarStatus();
}

}  // namespace vantor
