/*
 * Works in tiles until the last moment: xDefinir sizes the grid and must come first, xMarcar sets
 * tiles, xoBlocos joins them into rectangles still counted in tiles, and xlRetangulos turns those
 * into pixels. Marks pile up until xLimpar, since reading them changes nothing.
 */
#include "tela/GradeMudancas.h"

#include <algorithm>

namespace vantor {

void GradeMudancas::xDefinir(int l, int a, int n) {
  largura = std::max(l, 0);
  altura = std::max(a, 0);
  lado = std::max(n, 1);
  // Rounded up so that the remainder gets a tile: a width of 100 with tiles of 16 gives 115 / 16 =
  // 7 columns, the last 4 pixels wide.
  colunas = (largura + lado - 1) / lado;
  linhas = (altura + lado - 1) / lado;
  marcados.assign(static_cast<std::size_t>(colunas) * linhas, 0);
  tudo = false;
}

void GradeMudancas::xMarcar(const RetanguloPixels& r) {
  const int64_t x0 = std::max<int64_t>(r.x, 0), y0 = std::max<int64_t>(r.y, 0);
  const int64_t x1 = std::min<int64_t>(int64_t{r.x} + r.largura, largura);
  const int64_t y1 = std::min<int64_t>(int64_t{r.y} + r.altura, altura);
  if (r.largura <= 0 || r.altura <= 0 || x1 <= x0 || y1 <= y0) return;
  // The ends are exclusive, hence the - 1: a rectangle from 10 to 32 with tiles of 16 marks
  // columns 0 and 1, not 2.
  for (int64_t ty = y0 / lado; ty <= (y1 - 1) / lado; ++ty) {
    uint8_t* linha = marcados.data() + ty * colunas;
    std::fill(linha + x0 / lado, linha + (x1 - 1) / lado + 1, uint8_t{1});
  }
}

void GradeMudancas::xLimpar() {
  std::fill(marcados.begin(), marcados.end(), uint8_t{0});
  tudo = false;
}

std::vector<RetanguloPixels> GradeMudancas::xoBlocos(bool juntarLinha) const {
  std::vector<RetanguloPixels> prontos, abertos, seguem;
  for (int ty = 0; ty < linhas; ++ty) {
    const uint8_t* linha = marcados.data() + static_cast<std::size_t>(ty) * colunas;
    std::vector<RetanguloPixels> corridas;
    for (int tx = 0; tx < colunas;) {
      if (!linha[tx]) {
        ++tx;
        continue;
      }
      int fim = tx + 1;
      while (fim < colunas && linha[fim]) ++fim;
      corridas.push_back({tx, ty, fim - tx, 1});
      tx = fim;
    }
    if (juntarLinha && corridas.size() > 1) {
      const int fim = corridas.back().x + corridas.back().largura;
      // The span also covers the unmarked tiles between the runs: more pixels in exchange for
      // fewer rectangles.
      corridas = {{corridas.front().x, ty, fim - corridas.front().x, 1}};
    }
    // A run under an open rectangle of the same columns makes it taller.
    seguem.clear();
    for (const RetanguloPixels& c : corridas) {
      const auto acima = std::find_if(abertos.begin(), abertos.end(), [&](const RetanguloPixels& a) {
        return a.x == c.x && a.largura == c.largura;
      });
      if (acima == abertos.end()) {
        seguem.push_back(c);
        continue;
      }
      RetanguloPixels maior = *acima;
      ++maior.altura;
      seguem.push_back(maior);
      abertos.erase(acima);
    }
    // Whatever is left in abertos found no equal run in this row and cannot grow any more.
    prontos.insert(prontos.end(), abertos.begin(), abertos.end());
    abertos.swap(seguem);
  }
  prontos.insert(prontos.end(), abertos.begin(), abertos.end());
  return prontos;
}

bool GradeMudancas::xlRetangulos(std::size_t maximo, double fracaoMaxima,
                                 std::vector<RetanguloPixels>& saida) const {
  saida.clear();
  if (tudo || marcados.empty()) return false;
  const auto n = std::count(marcados.begin(), marcados.end(), uint8_t{1});
  if (static_cast<double>(n) > fracaoMaxima * static_cast<double>(marcados.size())) return false;
  // The exact rectangles are tried first; the joined rows serve only when those are too many.
  std::vector<RetanguloPixels> blocos = xoBlocos(false);
  if (blocos.size() > maximo) blocos = xoBlocos(true);
  if (blocos.size() > maximo) return false;
  for (const RetanguloPixels& b : blocos) {
    const int x = b.x * lado, y = b.y * lado;
    // Cuts the last column and row back to the picture's edge.
    saida.push_back({x, y, std::min(b.largura * lado, largura - x),
                     std::min(b.altura * lado, altura - y)});
  }
  return true;
}

}  // namespace vantor
