/*
 * Checks how the capture chooses its source of audio, cuts it into blocks of 960 samples and falls
 * back when the source fails, all on fake devices. The tests share the state e with those fakes,
 * and change it under its mutex to feed samples or break the microphone while the capture runs.
 * The first argument of xIniciar asks for echo cancellation; the last chooses between devices and
 * simulated silence. Falls go one way: echo cancellation, plain microphone, silence.
 */
#include "voz/CapturaVoz.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "testes/comum/Espera.h"
#include "testes/voz/DispositivosAudioFalsos.h"

namespace vantor {
namespace {

using testes::xlEsperar;

// The blocks handed out, kept for the checks.
struct Blocos {
  std::mutex mutex;
  std::vector<std::vector<float>> lista;
  // The function keeps a pointer to this object, so Blocos has to outlive the capture. The tests
  // declare it before the capture, which is therefore destroyed first.
  std::function<void(const float*)> xoFuncao() {
    return [this](const float* b) {
      std::lock_guard<std::mutex> trava(mutex);
      // The samples are copied because the function gets only a bare pointer to them.
      lista.emplace_back(b, b + CapturaVoz::kAmostrasBloco);
    };
  }
  std::size_t xnQuantos() {
    std::lock_guard<std::mutex> trava(mutex);
    return lista.size();
  }
};

TEST(CapturaVoz, SimuladaEntregaSilencioNoRitmoSemAbrirDispositivo) {
  auto falsos = std::make_shared<DispositivosAudioFalsos>();
  Blocos blocos;
  CapturaVoz captura(falsos);
  EXPECT_EQ(captura.xaModo(), "parado");
  EXPECT_EQ(captura.xaDispositivo(), "-");
  // Taken before the start, so the time measured can only be longer than the ten intervals between
  // eleven blocks; 195 instead of 200 leaves 5 ms of tolerance.
  const auto inicio = std::chrono::steady_clock::now();
  captura.xIniciar(true, blocos.xoFuncao(), false);
  EXPECT_EQ(captura.xaModo(), "simulado (testes): silêncio");
  EXPECT_EQ(captura.xaDispositivo(), "-");
  EXPECT_FALSE(captura.dspEmUso);
  EXPECT_FALSE(captura.enviandoSilencio);
  ASSERT_TRUE(xlEsperar([&] { return blocos.xnQuantos() >= 11; }));
  // Paced at 20 ms: the eleventh block is due 200 ms after the first.
  EXPECT_GE(std::chrono::steady_clock::now() - inicio, std::chrono::milliseconds(195));
  // The list is read without its mutex from here on, so the capture has to be stopped first.
  captura.xParar();
  for (const auto& b : blocos.lista) EXPECT_EQ(b, std::vector<float>(960, 0.0f));
  EXPECT_EQ(falsos->e->aberturasComEco + falsos->e->aberturasSemEco, 0);
}

TEST(CapturaVoz, EscolheOModoETextosPelasFalhasDeAbertura) {
  const std::string eco =
      "processamento de voz WebRTC (cancelamento de eco + supressão de ruído + ganho), 44100 Hz/2 "
      "canais";
  const std::string simples = "PulseAudio sem cancelamento de eco, 44100 Hz/2 canais";
  const std::string recusa = "processamento de voz recusou a configuração (-6)";
  struct Caso {
    bool cancelarEco, abreComEco, abreSemEco;
    std::string modo, dispositivo;
    bool dsp, silencio;
    // Refused openings count too: the second and fifth cases expect one attempt with echo
    // cancellation although it fails. Where it was not asked for, it must not be tried at all.
    int aberturasComEco;
  } casos[] = {
      {true, true, true, eco, "Microfone USB | eco de: Alto-falantes", true, false, 1},
      {true, false, true, simples + " [" + recusa + "]", "Microfone USB", false, false, 1},
      {false, true, true, simples, "Microfone USB", false, false, 0},
      {false, true, false, "sem microfone (enviando silêncio)", "-", false, true, 0},
      {true, false, false, "sem microfone (enviando silêncio) [" + recusa + "]", "-", false, true,
       1},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.modo);
    auto falsos = std::make_shared<DispositivosAudioFalsos>();
    falsos->e->abreComEco = c.abreComEco;
    // Set in every case, but expected in the mode's text only where the opening with echo
    // cancellation was tried and refused.
    falsos->e->erroEco = recusa;
    falsos->e->abreSemEco = c.abreSemEco;
    Blocos blocos;
    CapturaVoz captura(falsos);
    captura.xIniciar(c.cancelarEco, blocos.xoFuncao(), true);
    // Nothing is awaited here: xIniciar must have settled the mode, the device and the flags
    // before it returns.
    EXPECT_EQ(captura.xaModo(), c.modo);
    EXPECT_EQ(captura.xaDispositivo(), c.dispositivo);
    EXPECT_EQ(captura.dspEmUso, c.dsp);
    EXPECT_EQ(captura.enviandoSilencio, c.silencio);
    EXPECT_EQ(falsos->e->aberturasComEco, c.aberturasComEco);
  }
}

TEST(CapturaVoz, CortaOFluxoEmBlocosContiguosDe960) {
  auto falsos = std::make_shared<DispositivosAudioFalsos>();
  Blocos blocos;
  CapturaVoz captura(falsos);
  captura.xIniciar(false, blocos.xoFuncao(), true);
  // A ramp in uneven packets, as a device delivers them.
  float valor = 0.0f;
  // The sizes are no multiples of 960 except one, so blocks have to span packets: the first needs
  // all 700 samples and 260 of the next 1500. The total leaves 80 samples over, which must not
  // come out as a short seventh block.
  for (uint32_t tamanho : {700u, 1500u, 130u, 960u, 1u, 2549u}) {
    std::vector<float> pacote(tamanho);
    // Whole numbers this small are exact in a float, so the comparison below can demand equality
    // and would show any lost, repeated or swapped sample.
    for (float& a : pacote) a = valor++;
    {
      std::lock_guard<std::mutex> trava(falsos->e->mutex);
      falsos->e->aCapturar.insert(falsos->e->aCapturar.end(), pacote.begin(), pacote.end());
    }
  }
  ASSERT_TRUE(xlEsperar([&] { return blocos.xnQuantos() >= 6; }));  // 5840 samples: 6 whole blocks
  captura.xParar();
  ASSERT_EQ(blocos.lista.size(), 6u);
  for (std::size_t b = 0; b < 6; ++b)
    for (std::size_t i = 0; i < 960; ++i)
      ASSERT_EQ(blocos.lista[b][i], static_cast<float>(b * 960 + i));
}

TEST(CapturaVoz, MicrofoneRemovidoPassaAoSilencioENaoVoltaAoMicrofone) {
  for (bool cancelarEco : {true, false}) {
    SCOPED_TRACE(cancelarEco);
    auto falsos = std::make_shared<DispositivosAudioFalsos>();
    Blocos blocos;
    CapturaVoz captura(falsos);
    captura.xIniciar(cancelarEco, blocos.xoFuncao(), true);
    EXPECT_EQ(captura.dspEmUso, cancelarEco);
    {
      std::lock_guard<std::mutex> trava(falsos->e->mutex);
      // Both change under one lock, so that the capture cannot meet the failed microphone while a
      // plain opening would still succeed.
      falsos->e->microfoneFalha = true;
      falsos->e->abreSemEco = false;
    }
    // The load is needed: returning the atomic itself would make the lambda copy it, which does
    // not compile.
    ASSERT_TRUE(xlEsperar([&] { return captura.enviandoSilencio.load(); }));
    // Checked without a further wait, so the capture must have set the texts and cleared dspEmUso
    // by the time enviandoSilencio turns true.
    EXPECT_EQ(captura.xaModo(), "sem microfone (enviando silêncio) [microfone parou (removido?)]");
    EXPECT_EQ(captura.xaDispositivo(), "-");
    EXPECT_FALSE(captura.dspEmUso);
    // The call goes on with silence.
    const std::size_t antes = blocos.xnQuantos();
    ASSERT_TRUE(xlEsperar([&] { return blocos.xnQuantos() >= antes + 3; }));
    {
      std::lock_guard<std::mutex> trava(falsos->e->mutex);
      falsos->e->microfoneFalha = false;
      falsos->e->abreSemEco = true;
    }
    // Two and a half block periods in which a capture that retries would have the chance to take
    // the working microphone again.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(captura.enviandoSilencio);
    // The one opening differs by round: with echo cancellation it is the refused fallback, without
    // it the one made at the start.
    EXPECT_EQ(falsos->e->aberturasSemEco, 1);  // never reopened after the failure
  }
}

TEST(CapturaVoz, ProcessamentoMudoPorMuitoTempoCaiParaOMicrofoneSimples) {
  auto falsos = std::make_shared<DispositivosAudioFalsos>();
  Blocos blocos;
  CapturaVoz captura(falsos);
  // No samples are queued in this test, so the processed microphone opens but stays mute, and 150
  // ms of that is enough to give it up.
  captura.limiteSemAudio = std::chrono::milliseconds(150);
  captura.xIniciar(true, blocos.xoFuncao(), true);
  EXPECT_TRUE(captura.dspEmUso);
  ASSERT_TRUE(xlEsperar([&] { return !captura.dspEmUso; }));
  // The fallback opens the plain microphone before it names the new mode: wait for the text itself.
  const std::string esperado =
      "PulseAudio sem cancelamento de eco, 44100 Hz/2 canais [processamento de voz parou de "
      "entregar áudio]";
  ASSERT_TRUE(xlEsperar([&] { return captura.xaModo() == esperado; })) << captura.xaModo();
  EXPECT_EQ(falsos->e->aberturasSemEco, 1);
  EXPECT_EQ(captura.xaDispositivo(), "Microfone USB");
  EXPECT_FALSE(captura.enviandoSilencio);
}

TEST(CapturaVoz, PararEncerraLogoEReiniciarUsaANovaFuncao) {
  auto falsos = std::make_shared<DispositivosAudioFalsos>();
  Blocos primeiros, segundos;
  CapturaVoz captura(falsos);
  captura.xIniciar(false, primeiros.xoFuncao(), false);
  ASSERT_TRUE(xlEsperar([&] { return primeiros.xnQuantos() >= 2; }));
  const auto antes = std::chrono::steady_clock::now();
  // There is no xParar before this second start: xIniciar itself has to end the running capture,
  // and quickly.
  captura.xIniciar(false, segundos.xoFuncao(), true);
  EXPECT_LT(std::chrono::steady_clock::now() - antes, std::chrono::milliseconds(1000));
  // Counted once xIniciar has returned; from then on the first function must not be called again.
  const std::size_t quantosPrimeiros = primeiros.xnQuantos();
  {
    std::lock_guard<std::mutex> trava(falsos->e->mutex);
    // Exactly one block, so the first one the new function gets must hold nothing but these
    // samples.
    falsos->e->aCapturar.assign(960, 0.25f);
  }
  ASSERT_TRUE(xlEsperar([&] { return segundos.xnQuantos() >= 1; }));
  captura.xParar();
  EXPECT_EQ(primeiros.xnQuantos(), quantosPrimeiros);
  EXPECT_EQ(segundos.lista[0], std::vector<float>(960, 0.25f));
  // The mode of the earlier run stays in brackets behind the new one.
  EXPECT_EQ(captura.xaModo(),
            "PulseAudio sem cancelamento de eco, 44100 Hz/2 canais [simulado (testes): silêncio]");
}

}  // namespace
}  // namespace vantor
