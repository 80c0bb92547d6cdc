/*
 * Converts audio between sample rates by windowed-sinc interpolation, keeping state so that a
 * stream may arrive in pieces. xConfigurar builds a filter table, xdNucleo reads it, and
 * xProcessar slides the filter over the stored history, moving posicao_ by one output step at a
 * time. When the rates differ, output lags the input by the filter's half width.
 */
#include "voz/Reamostrador.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace vantor {

namespace {

constexpr int kPontosPorAmostra = 64;
constexpr double kPi = 3.141592653589793;
constexpr double kDoisPi = 6.283185307179586;
constexpr double kQuatroPi = 12.566370614359172;

}  // namespace

void Reamostrador::xConfigurar(int32_t taxaEntrada, int32_t taxaSaida) {
  if (taxaEntrada <= 0 || taxaSaida <= 0) {
    *this = Reamostrador();
    return;
  }
  igual_ = (taxaEntrada == taxaSaida);
  passo_ = static_cast<double>(taxaEntrada) / static_cast<double>(taxaSaida);
  const double razao = static_cast<double>(taxaSaida) / static_cast<double>(taxaEntrada);
  // Cuts just below the lower of the two Nyquist limits to reduce aliasing. For 48000 to 16000,
  // corte is about 0.317 and meia is 51.
  const double corte = std::min(1.0, razao) * 0.95;
  corte_ = corte;
  const auto meia = static_cast<int32_t>(std::ceil(16.0 / corte));
  meiaLargura_ = meia;

  tabela_.assign(static_cast<std::size_t>(kPontosPorAmostra) * meia + 2, 0.0f);
  for (std::size_t i = 0; i < tabela_.size(); ++i) {
    const double x = static_cast<double>(i) / kPontosPorAmostra;
    if (x >= meia) continue;
    const double cx = corte * x;
    const double g = (cx == 0.0) ? corte : corte * std::sin(kPi * cx) / (kPi * cx);
    // u runs from 0.5 towards 1, the falling half of a Blackman window, which reaches zero at the
    // filter's edge. One half is enough because xdNucleo takes the absolute distance.
    const double u = 0.5 + x / (2.0 * meia);
    const double w = 0.42 - 0.5 * std::cos(kDoisPi * u) + 0.08 * std::cos(kQuatroPi * u);
    tabela_[i] = static_cast<float>(g * w);
  }
  // The leading zeros let the first output fall on the first real sample.
  historico_.assign(static_cast<std::size_t>(meia), 0.0f);
  posicao_ = meia;
}

float Reamostrador::xdNucleo(double x) const {
  const double p = std::fabs(x) * kPontosPorAmostra;
  if (!(p < static_cast<double>(tabela_.size()))) return 0.0f;
  const auto i = static_cast<std::size_t>(p);
  if (i + 1 >= tabela_.size()) return 0.0f;
  const float fracao = static_cast<float>(p - static_cast<double>(i));
  return tabela_[i] + (tabela_[i + 1] - tabela_[i]) * fracao;
}

void Reamostrador::xProcessar(const float* entrada, uint32_t quantidade,
                              std::vector<float>& saida) {
  if (quantidade == 0) return;
  if (igual_) {
    saida.insert(saida.end(), entrada, entrada + quantidade);
    return;
  }
  historico_.insert(historico_.end(), entrada, entrada + quantidade);
  const int64_t meia = meiaLargura_;
  const auto tamanho = static_cast<int64_t>(historico_.size());
  auto j = static_cast<int64_t>(posicao_);
  // An output needs meia samples after j; without them it waits for more input.
  while (j + meia < tamanho) {
    const double fracao = posicao_ - static_cast<double>(j);
    double soma = 0.0;
    for (int64_t k = 1 - meia; k <= meia; ++k) {
      const float termo =
          historico_[static_cast<std::size_t>(j + k)] * xdNucleo(static_cast<double>(k) - fracao);
      soma += termo;
    }
    saida.push_back(static_cast<float>(soma));
    posicao_ += passo_;
    j = static_cast<int64_t>(posicao_);
  }
  // Keeps the meia samples before j for the next call. posicao_ moves back by the same amount, so
  // it still points at the same sample.
  const int64_t descartar = std::min(j - meia, static_cast<int64_t>(historico_.size()));
  if (descartar > 0) {
    historico_.erase(historico_.begin(), historico_.begin() + descartar);
    posicao_ -= static_cast<double>(descartar);
  }
}

}  // namespace vantor
