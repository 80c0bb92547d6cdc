#include "voz/ProcessadorVoz.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace vantor {
namespace {

// A voice-like test signal: a buzz of harmonics whose pitch wanders between
// 120 and 220 Hz, cut into syllables of about 200 ms by its envelope.
std::vector<float> xoVozSintetica(int amostras, uint32_t semente) {
  std::mt19937 aleatorio(semente);
  std::uniform_real_distribution<double> tom(120.0, 220.0);
  std::vector<float> v(amostras);
  double fase = 0.0, f0 = tom(aleatorio);
  for (int i = 0; i < amostras; ++i) {
    if (i % 9600 == 0) f0 = tom(aleatorio);
    fase += 2 * std::numbers::pi * f0 / 48000.0;
    double s = 0.0;
    for (int h = 1; h <= 12; ++h) s += std::sin(h * fase) / h;
    const double envelope = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * (i % 9600) / 9600.0);
    v[i] = static_cast<float>(0.12 * envelope * s);
  }
  return v;
}

double xdRms(const std::vector<float>& v, std::size_t de, std::size_t ate) {
  double soma = 0.0;
  for (std::size_t i = de; i < ate; ++i) soma += static_cast<double>(v[i]) * v[i];
  return std::sqrt(soma / static_cast<double>(ate - de));
}

// Feeds `distante` as the reference and `proximo` as the microphone in the
// uneven pieces a device delivers, and returns what came out.
std::vector<float> xoProcessar(ProcessadorVoz& p, const std::vector<float>* distante,
                               const std::vector<float>& proximo, int32_t atrasoMs) {
  std::vector<float> saida;
  const uint32_t pedacos[] = {441, 960, 313, 480};
  std::size_t pos = 0;
  for (int k = 0; pos < proximo.size(); ++k) {
    const uint32_t n =
        std::min<uint32_t>(pedacos[k % 4], static_cast<uint32_t>(proximo.size() - pos));
    if (distante) p.xReferencia(distante->data() + pos, n);
    EXPECT_TRUE(p.xlProcessar(proximo.data() + pos, n, atrasoMs, saida));
    pos += n;
  }
  return saida;
}

TEST(ProcessadorVoz, RemoveOEcoDaReferenciaEDeixaPassarAVozLocal) {
  constexpr int kAmostras = 48000 * 8;
  const std::vector<float> distante = xoVozSintetica(kAmostras, 1);
  // The microphone hears the speaker 30 ms later at half the level.
  std::vector<float> eco(kAmostras, 0.0f);
  for (int i = 1440; i < kAmostras; ++i) eco[i] = 0.5f * distante[i - 1440];

  ProcessadorVoz comEco;
  std::string erro;
  ASSERT_TRUE(comEco.xlIniciar(erro)) << erro;
  const std::vector<float> saidaEco = xoProcessar(comEco, &distante, eco, 30);
  // Whole 10 ms frames only; the rest waits.
  ASSERT_EQ(saidaEco.size(), static_cast<std::size_t>(kAmostras) / 480 * 480);

  // The same speech spoken into the microphone with nothing on the speaker.
  ProcessadorVoz semEco;
  ASSERT_TRUE(semEco.xlIniciar(erro)) << erro;
  const std::vector<float> saidaLocal = xoProcessar(semEco, nullptr, eco, 30);

  // Measured over the last 3 s, once both have settled.
  const std::size_t de = saidaEco.size() - 48000 * 3, ate = saidaEco.size();
  const double atenuacaoDb = 20 * std::log10(xdRms(saidaLocal, de, ate) / xdRms(saidaEco, de, ate));
  EXPECT_GE(atenuacaoDb, 30.0);  // about 40 dB measured
  EXPECT_GE(xdRms(saidaLocal, de, ate), 0.5 * xdRms(eco, de, ate));
  RecordProperty("atenuacao_db", std::to_string(atenuacaoDb));
}

TEST(ProcessadorVoz, ReferenciaAcumuladaFicaLimitada) {
  ProcessadorVoz p;
  std::string erro;
  ASSERT_TRUE(p.xlIniciar(erro)) << erro;
  // Ten seconds of reference with no microphone in between: the processor
  // must neither grow without limit nor fail on the next frame.
  const std::vector<float> bloco(48000, 0.1f);
  for (int i = 0; i < 10; ++i) p.xReferencia(bloco.data(), 48000);
  std::vector<float> saida;
  const std::vector<float> silencio(480, 0.0f);
  EXPECT_TRUE(p.xlProcessar(silencio.data(), 480, 0, saida));
  EXPECT_EQ(saida.size(), 480u);
}

TEST(ProcessadorVoz, SemIniciarNaoProcessa) {
  ProcessadorVoz p;
  std::vector<float> saida;
  const std::vector<float> bloco(480, 0.1f);
  EXPECT_FALSE(p.xlProcessar(bloco.data(), 480, 0, saida));
  EXPECT_TRUE(saida.empty());
}

}  // namespace
}  // namespace vantor
