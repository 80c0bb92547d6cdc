// The audio path on a private PulseAudio server, run by hand:
// 1. mouth-to-ear latency: a click played into the microphone goes through
//    the capture, Opus, RTP, the receive queue and the playback to the
//    speaker; a combined sink plays the click into the microphone's sink and
//    the speaker at the same moment, so the speaker's monitor hears the click
//    twice and the gap between the two is the latency;
// 2. processor time per 20 ms block of the echo canceller (with reference).
// With a number of seconds as argument (default 12) each latency run lasts
// that long; every run also prints how many 20 ms blocks the receive queue
// had to conceal, the figure a busy machine drives up. Last, the same clicks
// on the same rig go through the voice chain a user would run with
// gst-launch-1.0 (echo cancellation by webrtcdsp; CadeiaGstVoz.h), whose
// mouth-to-ear time is printed beside ours with echo cancellation.
#include <opus.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <unistd.h>
#include <numbers>
#include <optional>
#include <thread>
#include <vector>

#include "base/Log.h"
#include "testes/voz/bancada/BancadaCliques.h"
#include "testes/voz/bancada/CadeiaGstVoz.h"
#include "testes/voz/pulse/ServidorPulseTeste.h"
#include "voz/CapturaVoz.h"
#include "voz/DispositivosAudio.h"
#include "voz/FilaRecepcaoVoz.h"
#include "voz/ProcessadorVoz.h"
#include "voz/ReproducaoVoz.h"

namespace {

using vantor::bancada::kSemMedida;
using vantor::bancada::xdDiferencaSaidas;
using vantor::bancada::xlMontarBancada;
using vantor::bancada::xlTocarCliques;
using vantor::bancada::xnMediana;
using vantor::bancada::xoAtrasos;
using vantor::bancada::xoCliques;

double xdCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// When the clicks pass one point of the chain: the steady clock's time of
// each block in which a click starts (above 0.2 after 100 ms of quiet).
class PassagemCliques {
 public:
  void xBloco(const float* b, int amostras) {
    float pico = 0;
    for (int i = 0; i < amostras; ++i) pico = std::max(pico, std::fabs(b[i]));
    const auto agora = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> t(mutex);
    if (pico > 0.2f) {
      if (quieto >= 4800) tempos.push_back(agora);
      quieto = 0;
    } else {
      quieto += amostras;
    }
  }
  std::vector<std::chrono::steady_clock::time_point> xoTempos() {
    std::lock_guard<std::mutex> t(mutex);
    return tempos;
  }

 private:
  std::mutex mutex;
  int quieto = 0;
  std::vector<std::chrono::steady_clock::time_point> tempos;
};

// One latency run's median as measured and without the difference between
// the combined sink's outputs.
struct Latencia {
  double mediana = kSemMedida;
  double semDiferenca = kSemMedida;
};

int xnLatencia(bool cancelarEco, int segundos, Latencia& medida) {
  vantor::ServidorPulseTeste servidor;
  if (!xlMontarBancada(servidor)) return 1;
  auto dispositivos = vantor::xoDispositivosAudioPulse();

  int erro = 0;
  OpusEncoder* codificador = opus_encoder_create(48000, 1, OPUS_APPLICATION_VOIP, &erro);
  if (erro != OPUS_OK) return 1;
  opus_encoder_ctl(codificador, OPUS_SET_BITRATE(32000));
  opus_encoder_ctl(codificador, OPUS_SET_INBAND_FEC(1));
  opus_encoder_ctl(codificador, OPUS_SET_PACKET_LOSS_PERC(10));
  vantor::FilaRecepcaoVoz fila;
  std::string texto;
  if (!fila.xlIniciar(111, texto)) return 1;

  std::vector<double> profundidades, alvos;
  std::map<std::string, std::vector<double>> fluxos;  // the server's streams, sampled
  uint16_t sequencia = 0;
  uint32_t carimbo = 0;
  vantor::CapturaVoz captura(dispositivos);
  vantor::ReproducaoVoz reproducao(dispositivos);
  vantor::GravadorPulse ouvido("saida.monitor");
  // Where the time goes: a click captured, and the same click leaving the
  // receive queue for the playback.
  PassagemCliques capturados, lidos;
  reproducao.xIniciar(
      [&](float* b) {
        fila.xLer20ms(b);
        lidos.xBloco(b, 960);
      },
      true);
  captura.xIniciar(
      cancelarEco,
      [&](const float* b) {
        capturados.xBloco(b, 960);
        uint8_t pacote[1500] = {0x80, 111};
        pacote[2] = static_cast<uint8_t>(sequencia >> 8),
        pacote[3] = static_cast<uint8_t>(sequencia);
        for (int i = 0; i < 4; ++i) pacote[4 + i] = static_cast<uint8_t>(carimbo >> (24 - 8 * i));
        pacote[8] = 0x12, pacote[9] = 0x34, pacote[10] = 0x56, pacote[11] = 0x78;
        const int n = opus_encode_float(codificador, b, 960, pacote + 12, sizeof pacote - 12);
        if (n > 0) fila.xReceberRtp(pacote, static_cast<uint32_t>(12 + n));
        ++sequencia;
        carimbo += 960;
      },
      true);
  std::printf("captura: %s\nreprodução: %s\n", captura.xaModo().c_str(),
              reproducao.xaModo().c_str());
  // The receive queue's depth, sampled while the clicks go through.
  xlTocarCliques(servidor, segundos, fluxos, [&] {
    const vantor::EstatisticaRecepcao e = fila.xoEstatistica();
    profundidades.push_back(e.bufferMs);
    alvos.push_back(e.alvoMs);
  });
  captura.xParar();
  reproducao.xParar();
  const vantor::EstatisticaRecepcao recepcao = fila.xoEstatistica();
  std::printf("fila (%s): %llu blocos decodificados, %llu ocultados (%.1f por minuto), %llu "
              "atrasados, %llu saltados\n",
              cancelarEco ? "cancelamento de eco" : "sem cancelamento de eco",
              static_cast<unsigned long long>(recepcao.decodificados),
              static_cast<unsigned long long>(recepcao.ocultados),
              60.0 * static_cast<double>(recepcao.ocultados) / segundos,
              static_cast<unsigned long long>(recepcao.atrasados),
              static_cast<unsigned long long>(recepcao.saltados));
  opus_encoder_destroy(codificador);
  const std::vector<float> amostrasOuvido = ouvido.xoAmostras();
  const std::vector<double> atrasos = xoAtrasos(amostrasOuvido);
  if (atrasos.empty()) {
    // What the ear got, to tell a silent ear from clicks that never paired.
    float pico = 0;
    for (const float a : amostrasOuvido) pico = std::max(pico, std::fabs(a));
    std::printf("latência boca-ouvido (%s): nenhum clique medido (ao ouvido %.1f s, pico %.2f, "
                "%zu inícios de clique; capturados %zu, lidos da fila %zu)\n",
                cancelarEco ? "cancelamento de eco" : "sem cancelamento de eco",
                static_cast<double>(amostrasOuvido.size()) / 48000.0, static_cast<double>(pico),
                xoCliques(amostrasOuvido).size(), capturados.xoTempos().size(),
                lidos.xoTempos().size());
    return 1;
  }
  medida.mediana = atrasos[atrasos.size() / 2];
  std::printf(
      "latência boca-ouvido (%s): mediana %.1f ms, mínima %.1f ms, máxima %.1f ms (%zu cliques)\n",
      cancelarEco ? "cancelamento de eco" : "sem cancelamento de eco", atrasos[atrasos.size() / 2],
      atrasos.front(), atrasos.back(), atrasos.size());
  // The block handed over by the capture → read from the queue (encoding,
  // the queue's wait), per click; the rest of the mouth-to-ear time is the
  // capture's (the sound server's way from the mouth, and the echo
  // canceller's) and the playback's (from the block handed to the playback
  // to the ear).
  const auto tc = capturados.xoTempos();
  const auto tl = lidos.xoTempos();
  std::vector<double> naFila;
  for (const auto& c : tc) {
    // The first click read after this one was captured.
    const auto l = std::upper_bound(tl.begin(), tl.end(), c);
    if (l == tl.end()) break;
    const double ms = std::chrono::duration<double, std::milli>(*l - c).count();
    if (ms < 1000) naFila.push_back(ms);
  }
  std::printf(
      "  por etapa: captura entregue → lido da fila mediana %.1f ms (%zu cliques); o resto "
      "(boca → captura entregue, e reprodução → ouvido) %.1f ms; fila de recepção: alvo mediano "
      "%.0f ms, guardado mediano %.0f ms, máximo %.0f ms\n",
      xnMediana(naFila), naFila.size(), atrasos[atrasos.size() / 2] - xnMediana(naFila),
      xnMediana(alvos), xnMediana(profundidades),
      profundidades.empty() ? 0.0 : *std::max_element(profundidades.begin(), profundidades.end()));
  const double diferenca = xdDiferencaSaidas(fluxos);
  if (!std::isnan(diferenca)) {
    medida.semDiferenca = medida.mediana - diferenca;
    std::printf("  sem a diferença entre as saídas do sink combinado (%.1f ms): mediana %.1f ms\n",
                diferenca, medida.semDiferenca);
  }
  return 0;
}

// The same clicks on the same rig through the chain a user would run with
// gst-launch-1.0, its median beside ours with echo cancellation (`nossa`).
int xnLatenciaCadeiaGst(int segundos, const Latencia& nossa) {
  constexpr const char* kNome = "cadeia gst-launch com webrtcdsp";
  vantor::ServidorPulseTeste servidor;
  if (!xlMontarBancada(servidor)) return 1;
  vantor::GravadorPulse ouvido("saida.monitor");
  std::optional<vantor::bancada::CadeiaGstVoz> cadeia;
  // Started with the clicks already playing, as ours is (a null sink that
  // nothing plays into reports a latency of seconds, and pulsesink waits
  // for it); measured once both its streams are on the server: the
  // speaker's opens with the first packet received. (A first run on a
  // machine also builds GStreamer's plugin registry.)
  const auto preparar = [&] {
    cadeia.emplace("microfone", "saida");
    std::printf("%s: gst-launch-1.0 -q %s\n", kNome, cadeia->xaDescricao().c_str());
    const auto limite =
        std::chrono::steady_clock::now() + vantor::ServidorPulseTeste::kLimiteInicio;
    for (;;) {
      if (!cadeia->xlAtiva() || std::chrono::steady_clock::now() > limite) {
        std::printf("%s: não mediu: %s\n", kNome,
                    cadeia->xaErro().empty() ? "seus fluxos não apareceram no servidor de som"
                                             : cadeia->xaErro().c_str());
        return false;
      }
      bool microfone = false, altoFalante = false;
      for (const auto& [nome, ms] : servidor.xoLatenciasFluxos()) {
        microfone |= nome.ends_with(" ← microfone");
        altoFalante |= nome.ends_with(" → saida") && !nome.starts_with("Simultaneous output");
      }
      if (microfone && altoFalante) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  };
  std::map<std::string, std::vector<double>> fluxos;
  if (!xlTocarCliques(servidor, segundos, fluxos, [] {}, preparar)) return 1;
  if (!cadeia->xlAtiva()) {
    std::printf("%s: não mediu: %s\n", kNome, cadeia->xaErro().c_str());
    return 1;
  }
  const std::vector<double> atrasos = xoAtrasos(ouvido.xoAmostras());
  if (atrasos.empty()) {
    std::printf("%s: nenhum clique medido\n", kNome);
    return 1;
  }
  const double mediana = atrasos[atrasos.size() / 2];
  std::printf("%s: mediana %.1f ms, mínima %.1f ms, máxima %.1f ms (%zu cliques)", kNome, mediana,
              atrasos.front(), atrasos.back(), atrasos.size());
  if (!std::isnan(nossa.mediana))
    std::printf("; a nossa com cancelamento de eco %.1f ms: %.2f × a da cadeia", nossa.mediana,
                nossa.mediana / mediana);
  std::printf("\n");
  const double diferenca = xdDiferencaSaidas(fluxos);
  if (!std::isnan(diferenca)) {
    std::printf(
        "  sem a diferença entre as saídas do sink combinado (%.1f ms): cadeia mediana %.1f ms",
        diferenca, mediana - diferenca);
    if (!std::isnan(nossa.semDiferenca))
      std::printf("; a nossa %.1f ms: %.2f × a da cadeia", nossa.semDiferenca,
                  nossa.semDiferenca / (mediana - diferenca));
    std::printf("\n");
  }
  return 0;
}

int xnProcessador() {
  vantor::ProcessadorVoz processador;
  std::string erro;
  if (!processador.xlIniciar(erro)) {
    std::fprintf(stderr, "%s\n", erro.c_str());
    return 1;
  }
  constexpr int kBlocos = 1500;  // 30 s of audio
  std::vector<float> distante(960), proximo(960), saida;
  const double antes = xdCpuMs();
  for (int b = 0; b < kBlocos; ++b) {
    for (int i = 0; i < 960; ++i) {
      const double t = (b * 960 + i) / 48000.0;
      distante[i] = static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * 180.0 * t));
      proximo[i] =
          0.5f * distante[i] + static_cast<float>(0.1 * std::sin(2 * std::numbers::pi * 700.0 * t));
    }
    processador.xReferencia(distante.data(), 960);
    saida.clear();
    processador.xlProcessar(proximo.data(), 960, 40, saida);
  }
  const double ms = (xdCpuMs() - antes) / kBlocos;
  std::printf(
      "cancelamento de eco: %.3f ms de processador por bloco de 20 ms (%.1f %% de um núcleo)\n", ms,
      ms / 20 * 100);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int segundos = argc > 1 ? std::max(4, std::atoi(argv[1])) : 12;
  // The priority the audio threads obtained is in the log: shown at the end.
  const std::filesystem::path log =
      std::filesystem::temp_directory_path() / ("bancada-audio-" + std::to_string(getpid()));
  vantor::xIniciarLog(log);
  int r = xnProcessador();
  Latencia semEco, comEco;
  r |= xnLatencia(false, segundos, semEco);
  r |= xnLatencia(true, segundos, comEco);
  r |= xnLatenciaCadeiaGst(segundos, comEco);
  std::ifstream linhas(log);
  for (std::string linha; std::getline(linhas, linha);) {
    if (linha.find("prioridade da thread") != std::string::npos) std::printf("%s\n", linha.c_str());
  }
  std::filesystem::remove(log);
  return r;
}
