#include "contratante/ServicosVantor.h"

#include "contratante/AtualizacaoVantor.h"

namespace vantor {

std::string xaNomeComponenteVersao(const std::string& componente) {
  return contratante::xaNomeComponente(componente);
}

}  // namespace vantor
