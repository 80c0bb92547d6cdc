#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <numbers>
#include <thread>

#include "testes/comum/Espera.h"
#include "testes/voz/pulse/ServidorPulseTeste.h"
#include "voz/CapturaVoz.h"
#include "voz/DispositivosAudio.h"
#include "voz/ReproducaoVoz.h"
#include "voz/TocadorToque.h"
#include "voz/ToqueDuracao.h"

namespace vantor {
namespace {

using testes::xlEsperar;

float xfSeno(double hz, uint64_t n, double amplitude = 0.5) {
  return static_cast<float>(amplitude *
                            std::sin(2 * std::numbers::pi * hz * static_cast<double>(n) / 48000.0));
}

// A voice-like signal: harmonics of a wandering pitch cut into syllables.
float xfVoz(uint64_t n) {
  const uint64_t silaba = n / 9600;
  const double f0 = 120.0 + static_cast<double>((silaba * 37) % 100);
  const double t = static_cast<double>(n) / 48000.0;
  double s = 0.0;
  for (int h = 1; h <= 12; ++h) s += std::sin(2 * std::numbers::pi * f0 * h * t) / h;
  const double envelope =
      0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(n % 9600) / 9600.0);
  return static_cast<float>(0.25 * envelope * s);
}

// The stretches of sound from `de` on, split where a run of silence of
// 0.5 ms or more (a starved playback's: under load some last under 2 ms)
// lies between them. The test's tone stays that close to zero for a sample
// or two at most.
std::vector<std::vector<float>> xoTrechosDeSom(const std::vector<float>& v, std::size_t de) {
  constexpr std::size_t kMinimo = 24;
  std::vector<std::vector<float>> trechos(1);
  std::size_t i = de;
  while (i < v.size()) {
    std::size_t fim = i;
    while (fim < v.size() && std::fabs(v[fim]) < 1e-3f) ++fim;
    if (fim - i >= kMinimo) {
      if (!trechos.back().empty()) trechos.emplace_back();
    } else {
      trechos.back().insert(trechos.back().end(), v.begin() + static_cast<std::ptrdiff_t>(i),
                            v.begin() + static_cast<std::ptrdiff_t>(fim));
    }
    i = fim;
    while (i < v.size() && std::fabs(v[i]) >= 1e-3f) trechos.back().push_back(v[i++]);
  }
  if (trechos.back().empty()) trechos.pop_back();
  return trechos;
}

// The RMS of what is left of v[de, ate) after the best fit of one sine of
// frequency `hz` (48 kHz), by least squares over its sine and cosine.
double xdRestoDoSeno(const std::vector<float>& v, std::size_t de, std::size_t ate, double hz) {
  const double w = 2 * std::numbers::pi * hz / 48000.0;
  double ss = 0, cc = 0, sc = 0, xs = 0, xc = 0;
  for (std::size_t i = de; i < ate; ++i) {
    const double s = std::sin(w * static_cast<double>(i)), c = std::cos(w * static_cast<double>(i));
    ss += s * s, cc += c * c, sc += s * c, xs += v[i] * s, xc += v[i] * c;
  }
  const double det = ss * cc - sc * sc;
  const double a = (xs * cc - xc * sc) / det, b = (xc * ss - xs * sc) / det;
  double resto = 0;
  for (std::size_t i = de; i < ate; ++i) {
    const double e =
        v[i] - a * std::sin(w * static_cast<double>(i)) - b * std::cos(w * static_cast<double>(i));
    resto += e * e;
  }
  return std::sqrt(resto / static_cast<double>(ate - de));
}

// What the capture hands out, with the time of each block.
struct Captado {
  std::mutex mutex;
  std::vector<float> amostras;
  std::vector<std::chrono::steady_clock::time_point> chegadas;
  std::function<void(const float*)> xoFuncao() {
    return [this](const float* b) {
      std::lock_guard<std::mutex> trava(mutex);
      amostras.insert(amostras.end(), b, b + 960);
      chegadas.push_back(std::chrono::steady_clock::now());
    };
  }
  std::size_t xnBlocos() {
    std::lock_guard<std::mutex> trava(mutex);
    return chegadas.size();
  }
  std::vector<float> xoAmostras() {
    std::lock_guard<std::mutex> trava(mutex);
    return amostras;
  }
};

class AudioPulse : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(servidor.xlPronto()) << servidor.erro; }
  ServidorPulseTeste servidor;
  std::shared_ptr<DispositivosAudio> dispositivos = xoDispositivosAudioPulse();
};

TEST_F(AudioPulse, CapturaEntrega50BlocosPorSegundoDoTomNoMicrofone) {
  GeradorPulse boca("boca", [](uint64_t n) { return xfSeno(1000.0, n); });
  Captado captado;
  CapturaVoz captura(dispositivos);
  captura.xIniciar(false, captado.xoFuncao(), true);
  // The null sink's rate follows its streams: 44.1 or 48 kHz.
  EXPECT_THAT(
      captura.xaModo(),
      ::testing::MatchesRegex("PulseAudio sem cancelamento de eco, (44100|48000) Hz/2 canais"));
  EXPECT_EQ(captura.xaDispositivo(), "Microfone-teste");
  EXPECT_FALSE(captura.dspEmUso);
  ASSERT_TRUE(xlEsperar([&] { return captado.xnBlocos() >= 110; }));
  captura.xParar();
  const std::vector<float> amostras = captado.xoAmostras();
  // 100 blocks after the first ten (the stream's start) took 2 s.
  const auto duracao = captado.chegadas[109] - captado.chegadas[9];
  EXPECT_NEAR(std::chrono::duration<double>(duracao).count(), 2.0, 0.25);
  const std::size_t de = 20 * 960, ate = 110 * 960;
  EXPECT_NEAR(xdFrequencia(amostras, de, ate), 1000.0, 5.0);
  EXPECT_NEAR(xdRms(amostras, de, ate), 0.5 / std::sqrt(2.0), 0.05);
}

TEST_F(AudioPulse, ReproducaoChegaAoAltoFalante) {
  GravadorPulse monitor("saida.monitor");
  std::atomic<uint64_t> n{0};
  ReproducaoVoz reproducao(dispositivos);
  reproducao.xIniciar(
      [&](float* b) {
        for (int i = 0; i < 960; ++i) b[i] = xfSeno(440.0, n++);
      },
      true);
  EXPECT_THAT(reproducao.xaModo(),
              ::testing::MatchesRegex("PulseAudio, (44100|48000) Hz/2 canais inteiro"));
  EXPECT_EQ(reproducao.xaDispositivo(), "Alto-falante-teste");
  ASSERT_TRUE(xlEsperar([&] { return n >= 48000u; }));
  // Blocks are asked for as they are played, not ahead of time.
  const auto inicio = std::chrono::steady_clock::now();
  const uint64_t antes = n;
  ASSERT_TRUE(xlEsperar([&] { return n >= antes + 24000; }));
  EXPECT_GE(std::chrono::steady_clock::now() - inicio, std::chrono::milliseconds(400));
  // Five seconds asked for in all: what the speaker played holds more than
  // the four seconds of sound looked at below.
  ASSERT_TRUE(xlEsperar([&] { return n >= 5 * 48000u; }));
  reproducao.xParar();
  const std::vector<float> tocado = monitor.xoAmostras();
  ASSERT_GE(tocado.size(), 4 * 48000u);
  // Find the tone. A busy machine may starve the 40 ms the playback keeps
  // filled: the server then plays silence and drops what came too late, as
  // a call should rather than fall behind. Those gaps are the scheduler's,
  // and few; between them what played must be the tone, unbroken, at its
  // level. A playback that lost or repeated blocks by itself would break
  // the sine inside a stretch; one that underran by itself, every other
  // block or every few, would leave a gap every 40 to 150 ms: 27 and more
  // in four seconds, where a machine loaded five times beyond its cores
  // left 0 to 17.
  constexpr std::size_t kSomContado = 4 * 48000;
  std::size_t de = 0;
  while (de < tocado.size() && std::fabs(tocado[de]) < 0.1f) ++de;
  const std::vector<std::vector<float>> trechos = xoTrechosDeSom(tocado, de);
  std::vector<float> som;
  int lacunas = -1;
  for (const std::vector<float>& trecho : trechos) {
    if (som.size() >= kSomContado) break;
    som.insert(som.end(), trecho.begin(), trecho.end());
    ++lacunas;
    // A stretch of 50 ms or more is one sine (its ends left out: the
    // server's resampler rings where the sound stops and starts).
    if (trecho.size() >= 2400) {
      EXPECT_LT(xdRestoDoSeno(trecho, 48, trecho.size() - 48, 440.0), 0.035)
          << "trecho de " << trecho.size() << " amostras";
    }
  }
  RecordProperty("lacunas", std::to_string(lacunas));
  EXPECT_LE(lacunas, 20) << "lacunas em " << som.size() << " amostras de som";
  ASSERT_GE(som.size(), kSomContado);
  EXPECT_NEAR(xdFrequencia(som, 4800, kSomContado), 440.0, 3.0);
  EXPECT_NEAR(xdRms(som, 4800, kSomContado), 0.5 / std::sqrt(2.0), 0.03);
}

TEST_F(AudioPulse, CancelamentoDeEcoAtenuaOAltoFalanteOuvidoPeloMicrofone) {
  // The speaker's sound comes back into the microphone, as from a laptop's
  // speakers: saida's monitor is played into boca, which the microphone hears.
  ASSERT_GE(
      servidor.xnCarregar("module-loopback", "source=saida.monitor sink=boca latency_msec=40"), 0);
  std::atomic<uint64_t> n{0};
  ReproducaoVoz reproducao(dispositivos);
  reproducao.xIniciar(
      [&](float* b) {
        for (int i = 0; i < 960; ++i) b[i] = xfVoz(n++);
      },
      true);
  Captado comEco, semEco;
  CapturaVoz capturaComEco(dispositivos), capturaSemEco(dispositivos);
  capturaComEco.xIniciar(true, comEco.xoFuncao(), true);
  capturaSemEco.xIniciar(false, semEco.xoFuncao(), true);
  EXPECT_TRUE(capturaComEco.dspEmUso);
  EXPECT_THAT(capturaComEco.xaModo(),
              ::testing::MatchesRegex(
                  "processamento de voz WebRTC \\(cancelamento de eco \\+ supressão de ruído "
                  "\\+ ganho\\), (44100|48000) Hz/2 canais"));
  EXPECT_EQ(capturaComEco.xaDispositivo(), "Microfone-teste | eco de: Alto-falante-teste");
  // Six seconds: the canceller converges within the first few.
  ASSERT_TRUE(
      xlEsperar([&] { return comEco.xnBlocos() >= 300 && semEco.xnBlocos() >= 300; }, 20000));
  capturaComEco.xParar();
  capturaSemEco.xParar();
  reproducao.xParar();
  const std::vector<float> a = comEco.xoAmostras(), b = semEco.xoAmostras();
  const std::size_t de = 200 * 960, ate = 300 * 960;
  const double rmsSem = xdRms(b, de, ate), rmsCom = xdRms(a, de, ate);
  ASSERT_GT(rmsSem, 0.02);  // the echo does reach the plain microphone
  const double atenuacaoDb = 20 * std::log10(rmsSem / std::max(rmsCom, 1e-9));
  RecordProperty("atenuacao_db", std::to_string(atenuacaoDb));
  EXPECT_GE(atenuacaoDb, 20.0);
}

TEST_F(AudioPulse, DispositivosQueSaemEVoltam) {
  std::atomic<int> avisos{0};
  std::unique_ptr<AvisoDispositivosAudio> aviso = dispositivos->xoAvisar([&] { ++avisos; });
  ASSERT_TRUE(aviso && aviso->xlAtivo());
  EXPECT_TRUE(dispositivos->xlTemMicrofoneESaida());

  Captado captado;
  std::atomic<int> pedidos{0};
  CapturaVoz captura(dispositivos);
  ReproducaoVoz reproducao(dispositivos);
  captura.xIniciar(false, captado.xoFuncao(), true);
  reproducao.xIniciar([&](float* b) { std::fill(b, b + 960, 0.0f), ++pedidos; }, true);
  ASSERT_EQ(captura.xaDispositivo(), "Microfone-teste");
  ASSERT_EQ(reproducao.xaDispositivo(), "Alto-falante-teste");

  // The microphone goes: only monitors are left, which are no microphones.
  ASSERT_TRUE(servidor.xlDescarregar(servidor.microfone));
  ASSERT_TRUE(xlEsperar([&] { return captura.enviandoSilencio.load(); }));
  EXPECT_EQ(captura.xaModo(), "sem microfone (enviando silêncio) [microfone parou (removido?)]");
  ASSERT_TRUE(xlEsperar([&] { return avisos > 0; }));
  EXPECT_FALSE(dispositivos->xlTemMicrofoneESaida());
  const std::size_t blocos = captado.xnBlocos();
  // The call goes on, silent.
  ASSERT_TRUE(xlEsperar([&] { return captado.xnBlocos() >= blocos + 5; }));
  {
    CapturaVoz outra(dispositivos);
    outra.xIniciar(
        true, [](const float*) {}, true);
    EXPECT_EQ(outra.xaModo(),
              "sem microfone (enviando silêncio) [processamento de voz: sem microfone padrão]");
  }

  // The speaker goes too: the received audio is still drained.
  avisos = 0;
  ASSERT_TRUE(servidor.xlDescarregar(servidor.altoFalante));
  ASSERT_TRUE(xlEsperar(
      [&] { return reproducao.xaModo() == "sem alto-falante (o áudio recebido só é contado)"; }));
  ASSERT_TRUE(xlEsperar([&] { return avisos > 0; }));
  const int antes = pedidos;
  ASSERT_TRUE(xlEsperar([&] { return pedidos >= antes + 5; }));

  // Both come back: the notice fires again and a new call uses them.
  avisos = 0;
  ASSERT_TRUE(servidor.xlCarregarAltoFalante());
  ASSERT_TRUE(servidor.xlCarregarMicrofone());
  ASSERT_TRUE(xlEsperar([&] { return avisos > 0; }));
  EXPECT_TRUE(dispositivos->xlTemMicrofoneESaida());
  captura.xParar();
  reproducao.xParar();
  CapturaVoz nova(dispositivos);
  nova.xIniciar(
      true, [](const float*) {}, true);
  EXPECT_TRUE(nova.dspEmUso);
  EXPECT_EQ(nova.xaDispositivo(), "Microfone-teste | eco de: Alto-falante-teste");
}

TEST_F(AudioPulse, ToqueDaChamadaTocaEmLacoEPara) {
  GravadorPulse monitor("saida.monitor");
  std::unique_ptr<TocadorToque> toque = xoTocadorToquePulse();
  std::string erro;
  ASSERT_TRUE(toque->xlTocar(xoGerarToqueWav(), erro)) << erro;
  EXPECT_TRUE(toque->xlTocando());
  // The file lasts 2.92 s; 3.5 s heard shows it starting over.
  ASSERT_TRUE(xlEsperar([&] { return monitor.xoAmostras().size() >= 48000u * 7 / 2; }));
  const std::vector<float> ouvido = monitor.xoAmostras();
  std::size_t de = 0;
  while (de < ouvido.size() && std::fabs(ouvido[de]) < 0.05f) ++de;
  ASSERT_LT(de + 4800, ouvido.size());
  // The first tone of a ring is 784 Hz.
  EXPECT_NEAR(xdFrequencia(ouvido, de + 960, de + 3360), 784.0, 8.0);
  bool recomecou = false;                    // the first tone again, one file length later
  const std::size_t volta = de + 46712 * 3;  // the file's 46,712 samples at 16 kHz
  if (volta + 3360 < ouvido.size())
    recomecou = std::fabs(xdFrequencia(ouvido, volta + 960, volta + 3360) - 784.0) < 8.0;
  EXPECT_TRUE(recomecou);

  toque->xParar();
  EXPECT_FALSE(toque->xlTocando());
  monitor.xLimpar();
  ASSERT_TRUE(xlEsperar([&] { return monitor.xoAmostras().size() >= 9600; }));
  const std::vector<float> depois = monitor.xoAmostras();
  EXPECT_LT(xdRms(depois, depois.size() - 4800, depois.size()), 1e-4);
}

TEST_F(AudioPulse, ToqueRecusaArquivoInvalido) {
  std::unique_ptr<TocadorToque> toque = xoTocadorToquePulse();
  std::string erro;
  EXPECT_FALSE(toque->xlTocar({'R', 'I', 'F', 'F'}, erro));
  EXPECT_FALSE(erro.empty());
  EXPECT_FALSE(toque->xlTocando());
}

}  // namespace
}  // namespace vantor
