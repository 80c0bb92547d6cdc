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

long xnConverterRetangulos(const uint8_t* bgra, int passo, int divisor,
                           const std::vector<RetanguloPixels>& retangulos,
                           const PlanosI420& destino, int largura, int altura,
                           std::vector<uint8_t>& mudados) {
  if (largura < 2 || altura < 2 || (divisor != 1 && divisor != 2)) {
    mudados.clear();
    return 0;
  }
  const int colunas = (largura + 15) / 16, linhas = (altura + 15) / 16;
  mudados.assign(static_cast<std::size_t>(colunas) * linhas, 0);
  long escritos = 0;
  for (const RetanguloPixels& r : retangulos) {
    if (r.largura <= 0 || r.altura <= 0) continue;
    // In the I420 picture's pixels, out to even edges, inside it.
    const auto abaixo = [divisor](int64_t n) { return (n / divisor) & ~int64_t{1}; };
    const auto acima = [divisor](int64_t n) { return ((n + divisor - 1) / divisor + 1) & ~int64_t{1}; };
    const int x0 = static_cast<int>(std::clamp<int64_t>(abaixo(std::max(r.x, 0)), 0, largura));
    const int y0 = static_cast<int>(std::clamp<int64_t>(abaixo(std::max(r.y, 0)), 0, altura));
    const int x1 = static_cast<int>(std::clamp<int64_t>(acima(int64_t{r.x} + r.largura), 0, largura));
    const int y1 = static_cast<int>(std::clamp<int64_t>(acima(int64_t{r.y} + r.altura), 0, altura));
    if (x1 <= x0 || y1 <= y0) continue;
    const uint8_t* origem = bgra + int64_t{y0} * divisor * passo + int64_t{x0} * divisor * 4;
    uint8_t* y = destino.y + int64_t{y0} * destino.passoY + x0;
    uint8_t* u = destino.u + int64_t{y0 / 2} * destino.passoU + x0 / 2;
    uint8_t* v = destino.v + int64_t{y0 / 2} * destino.passoV + x0 / 2;
    if (divisor == 2) {
      xReduzirEConverterBgraParaI420(origem, passo, x1 - x0, y1 - y0, y, destino.passoY, u,
                                     destino.passoU, v, destino.passoV);
    } else {
      xConverterBgraParaI420(origem, passo, x1 - x0, y1 - y0, y, destino.passoY, u,
                             destino.passoU, v, destino.passoV);
    }
    escritos += long{x1 - x0} * (y1 - y0);
    for (int my = y0 / 16; my <= (y1 - 1) / 16; ++my)
      for (int mx = x0 / 16; mx <= (x1 - 1) / 16; ++mx)
        mudados[static_cast<std::size_t>(my) * colunas + mx] = 1;
  }
  return escritos;
}

}  // namespace vantor
