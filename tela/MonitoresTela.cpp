/*
 * Turns the monitors reported for the desktop into the region to capture and the size of its
 * picture. The list is filtered and sorted, a principal monitor is ensured, and an index into that
 * list then picks a region, from which the even picture size follows. The functions share no
 * state, and an index only means something for the list it was counted in.
 */
#include "tela/MonitoresTela.h"

#include <algorithm>

namespace vantor {

std::vector<MonitorTela> xoOrdenarMonitores(std::vector<MonitorTela> monitores) {
  std::erase_if(monitores, [](const MonitorTela& m) { return m.largura <= 0 || m.altura <= 0; });
  std::stable_sort(monitores.begin(), monitores.end(),
                   [](const MonitorTela& a, const MonitorTela& b) {
                     return a.x != b.x ? a.x < b.x : a.y < b.y;
                   });
  // The cut comes after the sort, so the monitors lost are the rightmost ones.
  if (monitores.size() > kMaximoMonitores) monitores.resize(kMaximoMonitores);
  return monitores;
}

std::vector<MonitorTela> xoComPrincipal(std::vector<MonitorTela> monitores) {
  if (monitores.empty()) return monitores;
  for (const MonitorTela& m : monitores) {
    if (m.principal) return monitores;
  }
  // The list may be sorted by then, so the monitor at 0,0 need not be the first: one at x = -1920
  // comes before it.
  auto escolhido = std::find_if(monitores.begin(), monitores.end(),
                                [](const MonitorTela& m) { return m.x == 0 && m.y == 0; });
  if (escolhido == monitores.end()) escolhido = monitores.begin();
  escolhido->principal = true;
  return monitores;
}

int xnIndicePrincipal(const std::vector<MonitorTela>& monitores) {
  for (std::size_t i = 0; i < monitores.size(); ++i) {
    if (monitores[i].principal) return static_cast<int>(i);
  }
  return 0;
}

RegiaoCaptura xoRegiaoMonitor(const std::vector<MonitorTela>& monitores, int indice) {
  RegiaoCaptura r;
  if (monitores.empty()) return r;
  // With a single monitor, -1 goes on to the lookup below and gets the principal one at full size.
  if (indice == -1 && monitores.size() >= 2) {
    // 64-bit edges: a monitor far out must not overflow the sum.
    int64_t esquerda = monitores[0].x, topo = monitores[0].y;
    int64_t direita = esquerda + monitores[0].largura, baixo = topo + monitores[0].altura;
    for (const MonitorTela& m : monitores) {
      esquerda = std::min<int64_t>(esquerda, m.x);
      topo = std::min<int64_t>(topo, m.y);
      direita = std::max<int64_t>(direita, int64_t{m.x} + m.largura);
      baixo = std::max<int64_t>(baixo, int64_t{m.y} + m.altura);
    }
    r.x = static_cast<int32_t>(esquerda);
    r.y = static_cast<int32_t>(topo);
    r.largura = static_cast<int32_t>(std::min<int64_t>(direita - esquerda, INT32_MAX));
    r.altura = static_cast<int32_t>(std::min<int64_t>(baixo - topo, INT32_MAX));
    // Two monitors side by side, 1920x1080 and 2560x1440, make a box of 4480x1440; 4480 is above
    // 3840, so the picture becomes 2240x720.
    r.divisor =
        (r.largura > kLarguraMaximaSemReducao || r.altura > kAlturaMaximaSemReducao) ? 2 : 1;
    return r;
  }
  std::size_t escolhido = 0;
  if (indice >= 0 && static_cast<std::size_t>(indice) < monitores.size()) {
    escolhido = static_cast<std::size_t>(indice);
  } else {
    escolhido = static_cast<std::size_t>(xnIndicePrincipal(monitores));
  }
  const MonitorTela& m = monitores[escolhido];
  r.x = m.x;
  r.y = m.y;
  r.largura = m.largura;
  r.altura = m.altura;
  r.divisor = 1;
  return r;
}

bool xlTamanhoCaptura(const RegiaoCaptura& regiao, int& largura, int& altura, std::string& erro) {
  largura = altura = 0;
  if (regiao.divisor != 1 && regiao.divisor != 2) {
    erro = "tamanho da tela inválido";
    return false;
  }
  const int l = regiao.largura / regiao.divisor;
  const int a = regiao.altura / regiao.divisor;
  if (l < 2 || a < 2) {
    erro = "tamanho da tela inválido";
    return false;
  }
  // Clearing the lowest bit rounds down to even: a width of 1366 halved is 683 and becomes 682.
  // The check above keeps the result from reaching 0.
  largura = l & ~1;
  altura = a & ~1;
  return true;
}

}  // namespace vantor
