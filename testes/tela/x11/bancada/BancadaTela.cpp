// Screen pipeline benchmark (run by hand, not a test): our capture → I420 →
// VP8 per 1920 × 1080 frame against ffmpeg's x11grab + libvpx on the same
// display and scene (one encoder thread, as ours; each divided by its own
// frame count), and the bitrate of 10 s of scrolling text against the
// 1500 kbps target. It starts its own Xvfb; ffmpeg must be installed.
#include "../XvfbProprio.h"
#include "midia/ConversaoPixels.h"
#include "midia/Vp8.h"
#include "tela/x11/TelaLocalX11.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vpx/vpx_image.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

constexpr int kLargura = 1920, kAltura = 1080, kQps = 15, kSegundos = 10, kKbps = 1500;

double xnCpuThread() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

double xnCpu(const rusage& r) {
  return r.ru_utime.tv_sec + r.ru_utime.tv_usec / 1e6 + r.ru_stime.tv_sec +
         r.ru_stime.tv_usec / 1e6;
}

// Scrolling text over the whole screen, 3 pixels a frame, until told to stop.
void xCena(const std::string& nome, std::atomic<bool>& parar) {
  Display* d = XOpenDisplay(nome.c_str());
  if (!d) return;
  const int tela = DefaultScreen(d);
  XSetWindowAttributes a{};
  a.override_redirect = True;
  a.background_pixel = WhitePixel(d, tela);
  Window j = XCreateWindow(d, DefaultRootWindow(d), 0, 0, kLargura, kAltura, 0, CopyFromParent,
                           InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
  XMapRaised(d, j);
  GC gc = DefaultGC(d, tela);
  XSetForeground(d, gc, BlackPixel(d, tela));
  const std::string linha =
      "O atendente vê a tela e ajuda a configurar o sistema: cadastro, relatórios, backup, "
      "0123456789 ";
  for (int passo = 0; !parar; ++passo) {
    XClearWindow(d, j);
    for (int y = 14 - (passo * 3) % 16; y < kAltura; y += 16) {
      const int n = (y / 16 + passo / 5) % static_cast<int>(linha.size());
      const std::string texto =
          (linha.substr(static_cast<std::size_t>(n)) + linha + linha).substr(0, 230);
      XDrawString(d, j, gc, 4, y, texto.c_str(), static_cast<int>(texto.size()));
    }
    XSync(d, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000 / kQps));
  }
  XCloseDisplay(d);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vantor;
  XvfbProprio servidor(kLargura, kAltura);
  if (servidor.xaNome().empty()) {
    std::fprintf(stderr, "Xvfb não iniciou\n");
    return 1;
  }
  std::atomic<bool> parar{false};
  std::thread cena(xCena, servidor.xaNome(), std::ref(parar));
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
    const double t0 = xnCpuThread();
    if (!captura->xlCapturar()) {
      std::fprintf(stderr, "captura falhou\n");
      return 1;
    }
    const double t1 = xnCpuThread();
    vpx_image* img = codificador.xoImagem();
    xConverterBgraParaI420(captura->xoPixels(), kLargura * 4, kLargura, kAltura, img->planes[0],
                           img->stride[0], img->planes[1], img->stride[1], img->planes[2],
                           img->stride[2]);
    const double t2 = xnCpuThread();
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
  const double nossoCpu = (xnCpu(depois) - xnCpu(antes)) * 1000 / quadros;
  const double kbps = bytes * 8.0 / kSegundos / 1000;

  // ffmpeg on the same display and scene for the same seconds.
  const std::string tamanho = std::to_string(kLargura) + "x" + std::to_string(kAltura);
  std::vector<std::string> args = {"ffmpeg",
                                   "-hide_banner",
                                   "-loglevel",
                                   "error",
                                   "-f",
                                   "x11grab",
                                   "-framerate",
                                   std::to_string(kQps),
                                   "-video_size",
                                   tamanho,
                                   "-i",
                                   servidor.xaNome(),
                                   "-t",
                                   std::to_string(kSegundos),
                                   "-c:v",
                                   "libvpx",
                                   "-threads",
                                   "1",
                                   "-deadline",
                                   "realtime",
                                   "-cpu-used",
                                   "10",
                                   "-b:v",
                                   "1500k",
                                   "-progress",
                                   "pipe:1",
                                   "-f",
                                   "null",
                                   "-"};
  std::vector<char*> argvFfmpeg;
  for (auto& a : args) argvFfmpeg.push_back(a.data());
  argvFfmpeg.push_back(nullptr);
  // Its progress report ("frame=N" lines) comes through a pipe: its CPU
  // is divided by the frames it encoded itself.
  pid_t pid;
  double ffmpegCpu = -1;
  long quadrosFfmpeg = 0;
  int canal[2];
  if (pipe2(canal, O_CLOEXEC) != 0) {
    std::perror("pipe2");
    return 1;
  }
  posix_spawn_file_actions_t acoes;
  posix_spawn_file_actions_init(&acoes);
  posix_spawn_file_actions_adddup2(&acoes, canal[1], 1);
  const bool iniciou =
      posix_spawnp(&pid, "ffmpeg", &acoes, nullptr, argvFfmpeg.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&acoes);
  close(canal[1]);
  std::string progresso;
  char bloco[4096];
  for (ssize_t n; iniciou && (n = read(canal[0], bloco, sizeof bloco)) != 0;) {
    if (n > 0) progresso.append(bloco, static_cast<std::size_t>(n));
    if (n < 0 && errno != EINTR) break;
  }
  close(canal[0]);
  for (std::size_t p = progresso.find("frame="); p != std::string::npos;
       p = progresso.find("frame=", p + 6)) {
    if (p == 0 || progresso[p - 1] == '\n') quadrosFfmpeg = std::atol(progresso.c_str() + p + 6);
  }
  if (iniciou) {
    int estado;
    rusage uso{};
    wait4(pid, &estado, 0, &uso);
    if (WIFEXITED(estado) && WEXITSTATUS(estado) == 0 && quadrosFfmpeg > 0)
      ffmpegCpu = xnCpu(uso) * 1000 / quadrosFfmpeg;
  }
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
