#include "midia/MacroblocosI420.h"

#include <algorithm>
#include <cstring>

namespace vantor {

namespace {

// Whether a block of `linhas` rows of `bytes` bytes differs, from (x, y) of
// a plane.
bool xlBlocoDifere(const uint8_t* a, int passoA, const uint8_t* b, int passoB, int x, int y,
                   int bytes, int linhas) {
  for (int r = 0; r < linhas; ++r) {
    if (std::memcmp(a + int64_t{y + r} * passoA + x, b + int64_t{y + r} * passoB + x,
                    static_cast<std::size_t>(bytes)) != 0) {
      return true;
    }
  }
  return false;
}

void xCopiarBloco(const uint8_t* a, int passoA, uint8_t* b, int passoB, int x, int y, int bytes,
                  int linhas) {
  for (int r = 0; r < linhas; ++r) {
    std::memcpy(b + int64_t{y + r} * passoB + x, a + int64_t{y + r} * passoA + x,
                static_cast<std::size_t>(bytes));
  }
}

}  // namespace

int xnCopiarMacroblocosMudados(const PlanosI420& origem, const PlanosI420& destino, int largura,
                               int altura, std::vector<uint8_t>& mudados) {
  if (largura < 2 || altura < 2) {
    mudados.clear();
    return 0;
  }
  const int colunas = (largura + 15) / 16, linhas = (altura + 15) / 16;
  mudados.assign(static_cast<std::size_t>(colunas) * linhas, 0);
  int total = 0;
  for (int my = 0; my < linhas; ++my) {
    const int y = my * 16, alturaBloco = std::min(16, altura - y);
    for (int mx = 0; mx < colunas; ++mx) {
      const int x = mx * 16, larguraBloco = std::min(16, largura - x);
      const int xc = x / 2, yc = y / 2, lc = larguraBloco / 2, ac = alturaBloco / 2;
      const bool mudou =
          xlBlocoDifere(origem.y, origem.passoY, destino.y, destino.passoY, x, y, larguraBloco,
                        alturaBloco) ||
          xlBlocoDifere(origem.u, origem.passoU, destino.u, destino.passoU, xc, yc, lc, ac) ||
          xlBlocoDifere(origem.v, origem.passoV, destino.v, destino.passoV, xc, yc, lc, ac);
      if (!mudou) continue;
      xCopiarBloco(origem.y, origem.passoY, destino.y, destino.passoY, x, y, larguraBloco,
                   alturaBloco);
      xCopiarBloco(origem.u, origem.passoU, destino.u, destino.passoU, xc, yc, lc, ac);
      xCopiarBloco(origem.v, origem.passoV, destino.v, destino.passoV, xc, yc, lc, ac);
      mudados[static_cast<std::size_t>(my) * colunas + mx] = 1;
      ++total;
    }
  }
  return total;
}

}  // namespace vantor
