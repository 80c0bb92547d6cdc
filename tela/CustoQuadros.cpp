#include "tela/CustoQuadros.h"

#include <algorithm>

namespace vantor {

namespace {

constexpr double kLimiteDescer = 0.85;
constexpr double kLimiteSubir = 0.60;
// A reading needs a few frames to say anything.
constexpr int kQuadrosMinimos = 4;
// A frame at half size against one at full size (measured on X11 under load:
// halving saved about half of a frame's time).
constexpr double kTempoMetade = 0.5;

}  // namespace

CustoQuadros::CustoQuadros(int quadrosPorSegundo, std::int64_t agoraUs) : inicioLeitura(agoraUs) {
  const int q = std::max(quadrosPorSegundo, 1);
  for (const int r : {q, (2 * q + 2) / 3, (q + 1) / 2}) {
    if (passos.empty() || r < passos.back().quadrosPorSegundo) passos.push_back({r, 1});
  }
  passos.push_back({passos.back().quadrosPorSegundo, 2});
}

int CustoQuadros::xnQuadrosPorSegundo() const { return passos[atual].quadrosPorSegundo; }

int CustoQuadros::xnDivisor() const { return passos[atual].divisor; }

std::string CustoQuadros::xaDescricao() const {
  std::string texto = std::to_string(xnQuadrosPorSegundo()) + " quadros/s";
  if (xnDivisor() == 2) texto += ", metade do tamanho";
  return texto;
}

double CustoQuadros::xdCusto(const Passo& p) const {
  return p.quadrosPorSegundo * (p.divisor == 2 ? kTempoMetade : 1.0);
}

void CustoQuadros::xMudarPara(std::size_t novo, std::int64_t agoraUs) {
  atual = novo;
  inicioLeitura = agoraUs;
  tempos.clear();
  leiturasBaratas = 0;
}

void CustoQuadros::xDefinirTamanhoReduzivel(bool r, std::int64_t agoraUs) {
  reduzivel = r;
  if (!reduzivel && passos[atual].divisor != 1) xMudarPara(passos.size() - 2, agoraUs);
}

bool CustoQuadros::xlQuadroFeito(std::int64_t turnoUs, std::int64_t fimUs) {
  tempos.push_back(std::max<std::int64_t>(fimUs - turnoUs, 0));
  if (fimUs - inicioLeitura < kLeituraUs) return false;

  // The median frame: one stall of the machine among quick frames is not
  // starving. Frames so slow that fewer than a handful fit in a reading are
  // enough to step down; a step up wants a reading of several.
  std::nth_element(tempos.begin(), tempos.begin() + tempos.size() / 2, tempos.end());
  const double ocupacao =
      static_cast<double>(tempos[tempos.size() / 2]) / static_cast<double>(xnIntervaloUs());
  const std::size_t quadros = tempos.size();
  const std::size_t ultimo = reduzivel ? passos.size() - 1 : passos.size() - 2;
  if (ocupacao >= kLimiteDescer && atual < ultimo) {
    // Down the steps, rate first, to the first one where the frames would
    // fit again (or the last): a machine that starves the frames many times
    // over is not left for a reading at each step.
    std::size_t novo = atual + 1;
    while (novo < ultimo &&
           ocupacao * xdCusto(passos[novo]) / xdCusto(passos[atual]) >= kLimiteDescer)
      ++novo;
    xMudarPara(novo, fimUs);
    return true;
  }
  const bool barata =
      atual > 0 && quadros >= kQuadrosMinimos &&
      ocupacao * xdCusto(passos[atual - 1]) / xdCusto(passos[atual]) <= kLimiteSubir;
  leiturasBaratas = barata ? leiturasBaratas + 1 : 0;
  inicioLeitura = fimUs;
  tempos.clear();
  if (leiturasBaratas >= kLeiturasParaSubir) {
    xMudarPara(atual - 1, fimUs);
    return true;
  }
  return false;
}

}  // namespace vantor
