/*
 * Turns a backup item and the time left into the short texts of the request window.
 */
#include "backup/TextosPedidoBackup.h"

#include "base/Catalogo.h"

namespace vantor {

std::string xaNomeItemBackup(const ItemPedidoBackup& item, const Catalogo& catalogo) {
  std::string nome = catalogo.xaNomeSistema(item.sistema);
  if (!item.modalidade.empty())
    nome += ": " + catalogo.xaRotuloModalidade(item.sistema, item.modalidade);
  return nome;
}

std::string xaTextoPrazoBackup(std::int64_t segundos, const std::string& horaLimite) {
  if (segundos < 0) segundos = 0;
  if (segundos > 3600) return "Responda até " + horaLimite + ".";
  // 65 s gives "1:05"; exactly 3600 s still counts down, as "60:00".
  const std::int64_t resto = segundos % 60;
  return "Responda em " + std::to_string(segundos / 60) + ":" + (resto < 10 ? "0" : "") +
         std::to_string(resto) + ".";
}

std::int64_t xnSegundosMostrados(std::int64_t restanteMs) {
  // 1 ms left shows 1 s; -5000 ms gives -4, raised to 0.
  const std::int64_t segundos = (restanteMs + 999) / 1000;
  return segundos < 0 ? 0 : segundos;
}

}  // namespace vantor
