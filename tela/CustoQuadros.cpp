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
    if (taxas.empty() || r < taxas.back()) taxas.push_back(r);
  }
}

int CustoQuadros::xnQuadrosPorSegundo() const { return taxas[atual.taxa]; }

int CustoQuadros::xnDivisor() const { return atual.divisor; }

std::string CustoQuadros::xaDescricao() const {
  std::string texto = std::to_string(xnQuadrosPorSegundo()) + " quadros/s";
  if (xnDivisor() == 2) texto += ", metade do tamanho";
  return texto;
}

double CustoQuadros::xdOcupacaoEm(const Passo& p, double ocupacao) const {
  auto custo = [this](const Passo& q) {
    return taxas[q.taxa] * (q.divisor == 2 ? kTempoMetade : 1.0);
  };
  return ocupacao * custo(p) / custo(atual);
}

void CustoQuadros::xMudarPara(Passo novo, std::int64_t agoraUs) {
  atual = novo;
  inicioLeitura = agoraUs;
  tempos.clear();
  descontar = true;
  lentaAntes = false;
  baratasTamanho = 0;
  baratasTaxa = 0;
}

void CustoQuadros::xDefinirTamanhoReduzivel(bool r, std::int64_t agoraUs) {
  reduzivel = r;
  if (!reduzivel && atual.divisor != 1) {
    provandoTamanho = false;
    xMudarPara({taxas.size() - 1, 1}, agoraUs);
  }
}

bool CustoQuadros::xlQuadroFeito(std::int64_t turnoUs, std::int64_t fimUs) {
  if (descontar) {
    // The change's own frame: the reading starts after it when it held
    // nothing yet.
    descontar = false;
    if (tempos.empty()) inicioLeitura = fimUs;
    return false;
  }
  tempos.push_back(std::max<std::int64_t>(fimUs - turnoUs, 0));
  if (fimUs - inicioLeitura < kLeituraUs) return false;

  // The median frame: one stall of the machine among quick frames is not
  // starving. Frames so slow that fewer than a handful fit in a reading
  // step down when the reading before was slow too; a step up wants a
  // reading of several.
  std::nth_element(tempos.begin(), tempos.begin() + tempos.size() / 2, tempos.end());
  const double ocupacao =
      static_cast<double>(tempos[tempos.size() / 2]) / static_cast<double>(xnIntervaloUs());
  const std::size_t quadros = tempos.size();
  const bool varias = quadros >= kQuadrosMinimos;
  const std::size_t menor = taxas.size() - 1;
  const bool lenta = ocupacao >= kLimiteDescer;
  const bool lentaDuradoura = lenta && (varias || lentaAntes);
  lentaAntes = lenta;
  // A full size on trial stays on trial through a slow reading that does
  // not count yet.
  const bool provando = provandoTamanho;
  if (lentaDuradoura || !lenta) provandoTamanho = false;

  if (lentaDuradoura) {
    if (provando) {
      // The full size did not fit after all: back to where it came from, and
      // a longer wait before the next try.
      leiturasParaTamanho = std::min(2 * leiturasParaTamanho, kLeiturasParaTamanhoMaximo);
      xMudarPara(antesDoTamanho, fimUs);
      return true;
    }
    // Down the rates, to the first one where the frames would fit again;
    // at full size and the lowest rate, half size.
    Passo novo = atual;
    while (novo.taxa < menor && xdOcupacaoEm(novo, ocupacao) >= kLimiteDescer) ++novo.taxa;
    if (xdOcupacaoEm(novo, ocupacao) >= kLimiteDescer && novo.divisor == 1 && reduzivel)
      novo = {menor, 2};
    if (!(novo == atual)) {
      xMudarPara(novo, fimUs);
      return true;
    }
  }
  if (provando && !lenta) leiturasParaTamanho = kLeiturasParaSubir;

  const Passo inteiro{atual.taxa, 1};
  const Passo maisQuadros{atual.taxa > 0 ? atual.taxa - 1 : 0, atual.divisor};
  const bool cabeInteiro =
      varias && atual.divisor == 2 && xdOcupacaoEm(inteiro, ocupacao) <= kLimiteSubir;
  const bool cabeTaxa =
      varias && atual.taxa > 0 && xdOcupacaoEm(maisQuadros, ocupacao) <= kLimiteSubir;
  baratasTamanho = cabeInteiro ? baratasTamanho + 1 : 0;
  baratasTaxa = cabeTaxa ? baratasTaxa + 1 : 0;
  inicioLeitura = fimUs;
  tempos.clear();
  if (baratasTamanho >= leiturasParaTamanho) {
    provandoTamanho = true;
    antesDoTamanho = atual;
    xMudarPara(inteiro, fimUs);
    return true;
  }
  if (baratasTaxa >= kLeiturasParaSubir) {
    xMudarPara(maisQuadros, fimUs);
    return true;
  }
  return false;
}

}  // namespace vantor
