/*
 * Checks the sample-rate converter by the amount of output it gives per call and by the signal in
 * it. The converter is a stream: it appends to the caller's vector and carries input over from one
 * call to the next, so the first call after configuring gives less than the later ones. The count
 * tests pin that start-up delay, the split test shows that block sizes don't alter the stream, and
 * the tone tests measure gain, phase and rejection. The last test probes the filter kernel
 * directly.
 */
#include "voz/Reamostrador.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace vantor {
namespace {

// Returns the output of this call alone, in a fresh vector; r still keeps its carried-over input,
// so repeated calls continue one stream.
std::vector<float> xoProcessar(Reamostrador& r, const std::vector<float>& entrada) {
  std::vector<float> saida;
  r.xProcessar(entrada.data(), static_cast<uint32_t>(entrada.size()), saida);
  return saida;
}

// The amplitude of 0.5 is what the phase and rejection tests below compute their expected values
// from.
std::vector<float> xoSeno(double hz, int taxa, int inicio, int n) {
  std::vector<float> v(n);
  for (int i = 0; i < n; ++i)
    v[i] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * hz * (inicio + i) / taxa));
  return v;
}

TEST(Reamostrador, TaxasIguaisOuSemConfiguracaoPassamIntactas) {
  const std::vector<float> bloco = xoSeno(440, 48000, 0, 960);
  Reamostrador semConfigurar, iguais, invalido;
  iguais.xConfigurar(48000, 48000);
  // An output rate of 0 must behave like no configuration at all: samples are copied through
  // unfiltered, hence the exact comparison.
  invalido.xConfigurar(48000, 0);
  for (Reamostrador* r : {&semConfigurar, &iguais, &invalido}) {
    std::vector<float> saida = {9.0f};  // appended to, never cleared
    r->xProcessar(bloco.data(), 960, saida);
    ASSERT_EQ(saida.size(), 961u);
    EXPECT_EQ(std::vector<float>(saida.begin() + 1, saida.end()), bloco);
    EXPECT_EQ(saida[0], 9.0f);
  }
}

TEST(Reamostrador, AmostrasPorChamada) {
  struct Caso {
    int entrada, saida, bloco;
    std::vector<std::size_t> esperado;  // outputs of the first calls
  };
  // The first call holds back the kernel's half-width: at 48000 to 44100, (960 - 19) * 0.91875 =
  // 864.5, so 865 outputs. Later calls give the plain ratio, 960 * 0.91875 = 882.
  const std::vector<Caso> casos = {
      {16000, 48000, 320, {910, 960, 960, 960}},
      {48000, 44100, 960, {865, 882, 882, 882}},
  };
  for (const Caso& c : casos) {
    Reamostrador r;
    r.xConfigurar(c.entrada, c.saida);
    const std::vector<float> bloco(c.bloco, 0.25f);
    for (std::size_t i = 0; i < c.esperado.size(); ++i)
      EXPECT_EQ(xoProcessar(r, bloco).size(), c.esperado[i])
          << c.entrada << " -> " << c.saida << ", chamada " << i;
  }
}

TEST(Reamostrador, ContagensAcompanhamARazaoEmQualquerPar) {
  // Half-width of the kernel per pair: the delay in input samples.
  struct Caso {
    int entrada, saida, meia;
  };
  // Each value equals 16 / (0.95 * min(1, output / input)) rounded up. Lowering the rate widens
  // the kernel: 48000 to 16000 gives 50.5, so 51.
  const std::vector<Caso> casos = {{16000, 48000, 17}, {44100, 48000, 17}, {48000, 44100, 19},
                                   {48000, 32000, 26}, {96000, 48000, 34}, {48000, 16000, 51},
                                   {48000, 22050, 37}, {8000, 48000, 17}};
  for (const Caso& c : casos) {
    Reamostrador r;
    r.xConfigurar(c.entrada, c.saida);
    const int bloco = c.entrada / 50;
    const double razao = static_cast<double>(c.saida) / c.entrada;
    const std::vector<float> entrada(bloco, 0.1f);
    std::size_t total = 0;
    for (int chamada = 0; chamada < 200; ++chamada) {
      const std::size_t n = xoProcessar(r, entrada).size();
      // The first call is short by the delay, so only the later ones must match the ratio.
      if (chamada > 0) {
        EXPECT_NEAR(static_cast<double>(n), bloco * razao, 1.0) << c.entrada << " -> " << c.saida;
      }
      total += n;
    }
    // Every output position up to the last input sample less the delay.
    const double esperado = std::ceil((200.0 * bloco - c.meia) * razao);
    EXPECT_NEAR(static_cast<double>(total), esperado, 1.0) << c.entrada << " -> " << c.saida;
    // The delay: exactly the half-width of input samples yields nothing.
    Reamostrador novo;
    novo.xConfigurar(c.entrada, c.saida);
    const std::vector<float> curto(c.meia, 0.1f);
    EXPECT_TRUE(xoProcessar(novo, curto).empty()) << c.entrada << " -> " << c.saida;
    // One sample past the delay releases the first outputs: about three at 16000 to 48000, about
    // one when the rate drops.
    EXPECT_NEAR(static_cast<double>(xoProcessar(novo, {0.1f}).size()), std::max(1.0, razao), 1.0)
        << c.entrada << " -> " << c.saida;
  }
}

TEST(Reamostrador, BlocosDeQualquerTamanhoDaoOMesmoFluxo) {
  const std::vector<float> sinal = xoSeno(1000, 44100, 0, 8820);
  Reamostrador inteiro, picado;
  inteiro.xConfigurar(44100, 48000);
  picado.xConfigurar(44100, 48000);
  const std::vector<float> esperado = xoProcessar(inteiro, sinal);
  std::vector<float> saida;
  picado.xProcessar(sinal.data(), 0, saida);  // nothing in, nothing out
  EXPECT_TRUE(saida.empty());
  std::size_t pos = 0, passo = 1;
  while (pos < sinal.size()) {
    const std::size_t n = std::min(passo, sinal.size() - pos);
    picado.xProcessar(sinal.data() + pos, static_cast<uint32_t>(n), saida);
    pos += n;
    // Gives uneven pieces of 1 to 613 samples: 1, 8, 57, 400, 349 and so on.
    passo = passo * 7 % 613 + 1;
  }
  ASSERT_EQ(saida.size(), esperado.size());
  for (std::size_t i = 0; i < saida.size(); ++i) ASSERT_NEAR(saida[i], esperado[i], 1e-6f) << i;
}

TEST(Reamostrador, ReconfigurarDescartaOQueEstavaGuardado) {
  Reamostrador r, novo;
  r.xConfigurar(16000, 48000);
  xoProcessar(r, xoSeno(300, 16000, 0, 500));
  // The same rates again must still reset the stream; with input left over, the next block would
  // give more than 910 samples.
  r.xConfigurar(16000, 48000);
  novo.xConfigurar(16000, 48000);
  const std::vector<float> bloco = xoSeno(700, 16000, 0, 320);
  const std::vector<float> a = xoProcessar(r, bloco);
  EXPECT_EQ(a.size(), 910u);
  EXPECT_EQ(a, xoProcessar(novo, bloco));
}

TEST(Reamostrador, GanhoPertoDeUmEFaseCerta) {
  struct Caso {
    int entrada, saida;
  };
  for (const Caso& c :
       std::vector<Caso>{{16000, 48000}, {44100, 48000}, {48000, 44100}, {48000, 16000}}) {
    // A constant stays constant once the starting zeros left the kernel.
    Reamostrador r;
    r.xConfigurar(c.entrada, c.saida);
    const std::vector<float> uns = xoProcessar(r, std::vector<float>(c.entrada / 10, 1.0f));
    // At 16000 to 48000 the half-width spans 17 * 3 = 51 outputs, so skipping 200 clears the
    // start.
    for (std::size_t i = 200; i < uns.size(); ++i)
      ASSERT_NEAR(uns[i], 1.0f, 2e-3f) << c.entrada << " -> " << c.saida;

    // A 1 kHz tone comes out as the same tone sampled at the new rate, the
    // first output sample lying on the first input sample.
    Reamostrador t;
    t.xConfigurar(c.entrada, c.saida);
    const std::vector<float> seno = xoProcessar(t, xoSeno(1000, c.entrada, 0, c.entrada / 10));
    for (std::size_t i = 200; i < seno.size(); ++i)
      ASSERT_NEAR(seno[i], 0.5 * std::sin(2 * std::numbers::pi * 1000.0 * i / c.saida), 2e-3)
          << c.entrada << " -> " << c.saida << ", amostra " << i;
  }
}

TEST(Reamostrador, ReduzirTaxaBarraOQuePassaDoNovoNyquist) {
  // 12 kHz cannot exist at 16 kHz: it must not fold back as a loud 4 kHz.
  Reamostrador r;
  r.xConfigurar(48000, 16000);
  const std::vector<float> saida = xoProcessar(r, xoSeno(12000, 48000, 0, 9600));
  double soma = 0.0;
  // The tone starts abruptly, and that edge holds frequencies the filter lets through, so the
  // first outputs are left out.
  for (std::size_t i = 200; i < saida.size(); ++i) soma += saida[i] * saida[i];
  const double rms = std::sqrt(soma / (saida.size() - 200));
  EXPECT_LT(rms, 0.5 / std::sqrt(2.0) / 100.0);  // at least 40 dB down
}

TEST(Reamostrador, Nucleo) {
  Reamostrador r;
  r.xConfigurar(16000, 48000);  // cut-off 0.95, half-width 17
  EXPECT_FLOAT_EQ(r.xdNucleo(0.0), 0.95f);
  EXPECT_EQ(r.xdNucleo(0.37), r.xdNucleo(-0.37));
  EXPECT_NEAR(r.xdNucleo(1.0 / 0.95), 0.0, 1e-4);  // first zero of the sinc
  EXPECT_EQ(r.xdNucleo(17.0), 0.0f);
  EXPECT_EQ(r.xdNucleo(1e12), 0.0f);
  // The area under the kernel is the gain: about one.
  double area = 0.0;
  // Sums the kernel in steps of 1/64 sample across its whole width.
  for (int i = -17 * 64; i <= 17 * 64; ++i) area += r.xdNucleo(i / 64.0) / 64.0;
  EXPECT_NEAR(area, 1.0, 1e-3);
}

}  // namespace
}  // namespace vantor
