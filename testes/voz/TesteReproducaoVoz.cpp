/*
 * Drives the playback class against fake audio devices, handing it a callback that fills 960
 * samples, 20 ms at 48 kHz, each time a block is wanted. The test thread then watches the request
 * count, the reported mode and the samples the fake speaker recorded. Pacing is judged by lower
 * time bounds alone, and playback is stopped before the final checks.
 */
#include "voz/ReproducaoVoz.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

#include "testes/comum/Espera.h"
#include "testes/voz/DispositivosAudioFalsos.h"

namespace vantor {
namespace {

using testes::xlEsperar;

const char kSemAltoFalante[] = "sem alto-falante (o áudio recebido só é contado)";

// Numbers every requested block with a running count, so the order of what
// reaches the speaker can be checked.
struct Pedidos {
  std::atomic<int> quantos{0};
  // The returned function keeps a pointer to this object, which must therefore outlive the
  // playback; the tests declare it first so that it is destroyed later.
  std::function<void(float*)> xoFuncao() {
    return [this](float* b) {
      const int n = quantos++;
      // The value encodes the position in the stream: block 2 starts at 1920 * 1e-6 = 0.00192, so
      // a lost, repeated or swapped block shows up.
      for (int i = 0; i < 960; ++i) b[i] = static_cast<float>(n * 960 + i) * 1e-6f;
    };
  }
};

TEST(ReproducaoVoz, SemDispositivosPedeBlocosNoRitmoENaoAbreNada) {
  auto falsos = std::make_shared<DispositivosAudioFalsos>();
  Pedidos pedidos;
  ReproducaoVoz reproducao(falsos);
  EXPECT_EQ(reproducao.xaModo(), "parado");
  const auto inicio = std::chrono::steady_clock::now();
  reproducao.xIniciar(pedidos.xoFuncao(), false);
  EXPECT_EQ(reproducao.xaModo(), kSemAltoFalante);
  EXPECT_EQ(reproducao.xaDispositivo(), "-");
  ASSERT_TRUE(xlEsperar([&] { return pedidos.quantos >= 11; }));
  // The eleventh request comes ten 20 ms periods after the first, 200 ms, less 5 ms of slack.
  EXPECT_GE(std::chrono::steady_clock::now() - inicio, std::chrono::milliseconds(195));
  reproducao.xParar();
  EXPECT_EQ(falsos->e->aberturasAltoFalante, 0);
}

TEST(ReproducaoVoz, TocaOsBlocosEmOrdemMantendo40msNoDispositivo) {
  auto falsos = std::make_shared<DispositivosAudioFalsos>();
  Pedidos pedidos;
  ReproducaoVoz reproducao(falsos);
  reproducao.xIniciar(pedidos.xoFuncao(), true);
  EXPECT_EQ(reproducao.xaModo(), "PulseAudio, 44100 Hz/2 canais float");
  EXPECT_EQ(reproducao.xaDispositivo(), "Alto-falantes");
  // Lets the initial filling of the device pass before timing starts; the next ten blocks carry
  // 200 ms of audio.
  ASSERT_TRUE(xlEsperar([&] { return pedidos.quantos >= 15; }));
  const auto inicio = std::chrono::steady_clock::now();
  ASSERT_TRUE(xlEsperar([&] { return pedidos.quantos >= 25; }));
  // Blocks are asked for as the device plays, not ahead of it.
  EXPECT_GE(std::chrono::steady_clock::now() - inicio, std::chrono::milliseconds(150));
  reproducao.xParar();
  std::lock_guard<std::mutex> trava(falsos->e->mutex);
  const std::vector<float>& tocado = falsos->e->tocado;
  ASSERT_GE(tocado.size(), 20u * 960u);
  for (std::size_t i = 0; i < tocado.size(); ++i)
    ASSERT_EQ(tocado[i], static_cast<float>(i) * 1e-6f) << i;
  // Never more than one block beyond the 40 ms target was asked for.
  EXPECT_LE(static_cast<std::size_t>(pedidos.quantos) * 960, tocado.size() + 960);
}

TEST(ReproducaoVoz, LimitaAsAmostrasAoIntervaloDoDispositivo) {
  auto falsos = std::make_shared<DispositivosAudioFalsos>();
  ReproducaoVoz reproducao(falsos);
  // Values above the range become 1, those below it -1, and NaN becomes 0; 0.5 and the limit -1
  // pass unchanged.
  const float valores[] = {1.5f, -2.0f, std::numeric_limits<float>::quiet_NaN(), 0.5f, -1.0f};
  reproducao.xIniciar(
      [&](float* b) {
        for (int i = 0; i < 960; ++i) b[i] = valores[i % 5];
      },
      true);
  ASSERT_TRUE(xlEsperar([&] {
    std::lock_guard<std::mutex> trava(falsos->e->mutex);
    return falsos->e->tocado.size() >= 5;
  }));
  // Stopping comes first because the recorded samples are read below without the mutex.
  reproducao.xParar();
  const std::vector<float> esperado = {1.0f, -1.0f, 0.0f, 0.5f, -1.0f};
  EXPECT_EQ(std::vector<float>(falsos->e->tocado.begin(), falsos->e->tocado.begin() + 5), esperado);
}

TEST(ReproducaoVoz, AltoFalanteAusenteOuQueFalhaPassaAoRelogioSemVoltar) {
  // With false the speaker fails to open at the start; with true it opens and breaks while
  // playing.
  for (bool falhaDepois : {false, true}) {
    SCOPED_TRACE(falhaDepois);
    auto falsos = std::make_shared<DispositivosAudioFalsos>();
    falsos->e->abreAltoFalante = falhaDepois;
    Pedidos pedidos;
    ReproducaoVoz reproducao(falsos);
    reproducao.xIniciar(pedidos.xoFuncao(), true);
    if (falhaDepois) {
      EXPECT_EQ(reproducao.xaModo(), "PulseAudio, 44100 Hz/2 canais float");
      std::lock_guard<std::mutex> trava(falsos->e->mutex);
      falsos->e->altoFalanteFalha = true;
    }
    ASSERT_TRUE(xlEsperar([&] { return reproducao.xaModo() == kSemAltoFalante; }));
    EXPECT_EQ(reproducao.xaDispositivo(), "-");
    const int antes = pedidos.quantos;
    // The queue goes on draining.
    ASSERT_TRUE(xlEsperar([&] { return pedidos.quantos >= antes + 3; }));
    reproducao.xParar();
    // Failed attempts count too, so a retry after the fallback would make this 2.
    EXPECT_EQ(falsos->e->aberturasAltoFalante, 1);
  }
}

}  // namespace
}  // namespace vantor
