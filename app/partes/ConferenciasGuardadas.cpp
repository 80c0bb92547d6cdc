/*
 * Keeps results by title in a vector, which holds their order, and beside it a map from title to
 * the last call each was sent to. xoPendentes only reads both, so the sender must call
 * xMarcarEnviada after sending, or the same entry comes back at the next request.
 */
#include "app/partes/ConferenciasGuardadas.h"

namespace vantor {

bool ConferenciasGuardadas::xlGuardar(const ResultadoAcaoContratante& resultado,
                                      const std::string& tituloPadrao) {
  const std::string titulo =
      resultado.tituloRelatorio.empty() ? tituloPadrao : resultado.tituloRelatorio;
  if (titulo.empty()) return false;
  bool achada = false;
  for (auto& [chave, guardado] : entradas) {
    // Replaced in place, so a repeated check does not move to the end.
    if (chave == titulo) {
      guardado = resultado;
      achada = true;
      break;
    }
  }
  if (!achada) entradas.emplace_back(titulo, resultado);
  enviadas.erase(titulo);
  return true;
}

std::string ConferenciasGuardadas::xaLinha() const {
  std::string texto;
  for (const auto& [titulo, resultado] : entradas) {
    if (!texto.empty()) texto += "\n";
    texto += resultado.resumo;
  }
  return texto;
}

bool ConferenciasGuardadas::xlTodasOk() const {
  for (const auto& entrada : entradas) {
    if (!entrada.second.ok) return false;
  }
  // Also the answer when nothing is kept.
  return true;
}

std::vector<std::pair<std::string, ResultadoAcaoContratante>> ConferenciasGuardadas::xoPendentes(
    std::int64_t chamadoId) const {
  std::vector<std::pair<std::string, ResultadoAcaoContratante>> pendentes;
  for (const auto& entrada : entradas) {
    if (!entrada.second.guardar) continue;
    const auto it = enviadas.find(entrada.first);
    // Only the last call is remembered: an entry marked for call 7 is skipped for 7 and due for 8.
    if (it != enviadas.end() && it->second == chamadoId) continue;
    pendentes.push_back(entrada);
  }
  return pendentes;
}

void ConferenciasGuardadas::xMarcarEnviada(const std::string& titulo, std::int64_t chamadoId) {
  enviadas[titulo] = chamadoId;
}

}  // namespace vantor
