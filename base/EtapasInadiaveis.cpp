/*
 * Keeps a mutex-guarded list of stage names, which GuardaEtapaInadiavel fills on construction and
 * empties on destruction. The guard holds the registry by reference, so the registry must outlive
 * it.
 */
#include "base/EtapasInadiaveis.h"

#include <algorithm>

namespace vantor {

std::size_t EtapasInadiaveis::xnAtivas() const {
  std::lock_guard<std::mutex> bloqueio(trava);
  return ativas.size();
}

std::string EtapasInadiaveis::xaAtivas() const {
  std::lock_guard<std::mutex> bloqueio(trava);
  std::string texto;
  for (const std::string& nome : ativas) texto += (texto.empty() ? "" : ", ") + nome;
  return texto;
}

void EtapasInadiaveis::xRegistrar(const std::string& nome) {
  std::lock_guard<std::mutex> bloqueio(trava);
  ativas.push_back(nome);
}

void EtapasInadiaveis::xRetirar(const std::string& nome) {
  std::lock_guard<std::mutex> bloqueio(trava);
  // Two stages may share a name: erasing a single match keeps the other one counted.
  const auto achada = std::find(ativas.begin(), ativas.end(), nome);
  if (achada != ativas.end()) ativas.erase(achada);
}

GuardaEtapaInadiavel::GuardaEtapaInadiavel(std::string nome, EtapasInadiaveis& registro)
    : registro(registro), nome(std::move(nome)) {
  // The parameter of the same name was already moved from, hence this->.
  registro.xRegistrar(this->nome);
}

GuardaEtapaInadiavel::~GuardaEtapaInadiavel() { registro.xRetirar(nome); }

}  // namespace vantor
