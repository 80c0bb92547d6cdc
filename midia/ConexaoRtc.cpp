/*
 * Gives each connection state a fixed text.
 */
#include "midia/ConexaoRtc.h"

namespace vantor {

const char* xaEstadoRtc(EstadoRtc estado) {
  switch (estado) {
    case EstadoRtc::nova:
      return "nova";
    case EstadoRtc::conectando:
      return "conectando";
    case EstadoRtc::conectada:
      return "conectada";
    case EstadoRtc::desconectada:
      return "desconectada";
    case EstadoRtc::falhou:
      return "falhou";
    case EstadoRtc::fechada:
      return "fechada";
  }
  // The switch has no default, so only a value outside the enumeration ends here, such as one cast
  // from an integer.
  return "?";
}

}  // namespace vantor
