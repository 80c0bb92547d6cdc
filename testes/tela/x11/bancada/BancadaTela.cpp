// Screen pipeline benchmark (run by hand, not a test): our capture → I420 →
// VP8 per 1920 × 1080 frame against ffmpeg's x11grab + libvpx on the same
// display and scene (one encoder thread, as ours; each divided by its own
// frame count), and the bitrate of 10 s of scrolling text against the
// 1500 kbps target. It starts its own Xvfb; ffmpeg must be installed.
// `bancada_tela digitacao [N [speed]]` measures a typed character instead
// (DigitacaoTela.h).
#include "../XvfbProprio.h"
#include "DigitacaoTela.h"
#include "MedidasBancada.h"
#include "midia/ConversaoPixels.h"
#include "midia/Vp8.h"
#include "tela/x11/TelaLocalX11.h"

#include <sys/resource.h>
#include <vpx/vpx_image.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

constexpr int kLargura = 1920, kAltura = 1080, kQps = 15, kSegundos = 10, kKbps = 1500;

}  // namespace

int main(int argc, char** argv) {
  using namespace vantor;
  // "digitacao [N [speed]]": N characters typed one a frame instead
  // (DigitacaoTela.h).
  if (argc > 1 && std::strcmp(argv[1], "digitacao") == 0)
    return xnBancadaDigitacao(argc > 2 ? std::clamp(std::atoi(argv[2]), 1, 3000) : 150,
                              argc > 3 ? std::clamp(std::atoi(argv[3]), -16, 16) : 10);
  XvfbProprio servidor(kLargura, kAltura);
  if (servidor.xaNome().empty()) {
    std::fprintf(stderr, "Xvfb não iniciou\n");
    return 1;
  }
  std::atomic<bool> parar{false};
  std::thread cena(xCenaRolando, servidor.xaNome(), kLargura, kAltura, kQps, std::ref(parar));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));

  // Ours: as the transmitter does it (one encoder thread).
  auto captura = xoCriarTelaLocalX11(servidor.xaNome())->xoNovaCaptura();
  std::string erro;
  if (!captura->xlIniciar({0, 0, kLargura, kAltura, 1}, erro)) {
    std::fprintf(stderr, "captura: %s\n", erro.c_str());
    return 1;
  }
  // An argument overrides the number of encoder threads.
  int threads = kThreadsVp8;
  if (argc > 1) threads = std::clamp(std::atoi(argv[1]), 1, 16);
  // A second one overrides libvpx's speed setting (the transmitter uses 10;
  // negative values fix the speed instead of letting the encoder adapt it).
  const int cpuUsed = argc > 2 ? std::clamp(std::atoi(argv[2]), -16, 16) : 10;
  CodificadorVp8 codificador;
  if (!codificador.xlIniciar({kLargura, kAltura, kKbps, threads, cpuUsed}, erro)) {
    std::fprintf(stderr, "VP8: %s\n", erro.c_str());
    return 1;
  }
  const int quadros = kQps * kSegundos;
  uint64_t bytes = 0;
  double cpuCaptura = 0, cpuConversao = 0;
  rusage antes, depois;
  getrusage(RUSAGE_SELF, &antes);
  const auto inicio = std::chrono::steady_clock::now();
  for (int i = 0; i < quadros; ++i) {
    std::this_thread::sleep_until(inicio + std::chrono::milliseconds(i * 1000 / kQps));
    const double t0 = xdCpuThread();
    if (!captura->xlCapturar()) {
      std::fprintf(stderr, "captura falhou\n");
      return 1;
    }
    const double t1 = xdCpuThread();
    vpx_image* img = codificador.xoImagem();
    xConverterBgraParaI420(captura->xoPixels(), kLargura * 4, kLargura, kAltura, img->planes[0],
                           img->stride[0], img->planes[1], img->stride[1], img->planes[2],
                           img->stride[2]);
    const double t2 = xdCpuThread();
    cpuCaptura += t1 - t0;
    cpuConversao += t2 - t1;
    if (!codificador.xlCodificar(
            i * 1000 / kQps, 1000 / kQps, false,
            [&](const uint8_t*, unsigned t, bool, int64_t) { bytes += t; }, erro)) {
      std::fprintf(stderr, "VP8: %s\n", erro.c_str());
      return 1;
    }
  }
  getrusage(RUSAGE_SELF, &depois);
  // The scene thread's own share (a few Xlib calls a frame) is included.
  const double nossoCpu = (xdCpu(depois) - xdCpu(antes)) * 1000 / quadros;
  const double kbps = bytes * 8.0 / kSegundos / 1000;

  // ffmpeg on the same display and scene for the same seconds.
  const MedidaFfmpeg ffmpeg =
      xoMedirFfmpeg(servidor.xaNome(), kLargura, kAltura, kQps, kSegundos, kKbps);
  const double ffmpegCpu = ffmpeg.cpuPorQuadroMs;
  const long quadrosFfmpeg = ffmpeg.quadros;
  parar = true;
  cena.join();

  std::printf("%d quadros %dx%d a %d quadros/s, alvo %d kbps, cena de texto rolando\n", quadros,
              kLargura, kAltura, kQps, kKbps);
  std::printf(
      "nosso (captura + I420 + VP8, %d threads, velocidade %d): %.2f ms de CPU por quadro\n",
      threads, cpuUsed, nossoCpu);
  std::printf("  dos quais captura %.2f ms, conversão I420 %.2f ms\n", cpuCaptura * 1000 / quadros,
              cpuConversao * 1000 / quadros);
  if (ffmpegCpu >= 0) {
    std::printf(
        "ffmpeg x11grab + libvpx, 1 thread:        %.2f ms de CPU por quadro (%ld quadros)\n",
        ffmpegCpu, quadrosFfmpeg);
    std::printf("razão nosso/ffmpeg: %.2f (alvo <= 0.5)\n", nossoCpu / ffmpegCpu);
  } else {
    std::printf("ffmpeg não pôde ser executado (instale: apt-get install ffmpeg)\n");
  }
  std::printf("taxa em %d s: %.0f kbps (%.0f%% do alvo; alvo 80%% a 120%%)\n", kSegundos, kbps,
              kbps * 100 / kKbps);
  return 0;
}
