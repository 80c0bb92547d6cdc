/*
 * Supplies the benchmark's clocks, its moving scene and the reference figure from ffmpeg. The
 * scene is meant for a thread of its own, with its own X connection, and draws until the caller
 * raises the flag. Meanwhile the measurement runs ffmpeg as a child on that display, reads its
 * progress through a pipe until it closes, then reaps it and divides its processor time by its
 * frame count.
 */
#include "MedidasBancada.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

extern char** environ;

namespace vantor {

// Stands still while the thread sleeps or waits, and only the difference between two readings on
// the same thread means anything.
double xdCpuThread() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

double xdCpu(const rusage& r) {
  return r.ru_utime.tv_sec + r.ru_utime.tv_usec / 1e6 + r.ru_stime.tv_sec +
         r.ru_stime.tv_usec / 1e6;
}

void xCenaRolando(const std::string& display, int largura, int altura, int qps,
                  std::atomic<bool>& parar) {
  Display* d = XOpenDisplay(display.c_str());
  if (!d) return;
  const int tela = DefaultScreen(d);
  XSetWindowAttributes a{};
  a.override_redirect = True;
  a.background_pixel = WhitePixel(d, tela);
  Window j = XCreateWindow(d, DefaultRootWindow(d), 0, 0, static_cast<unsigned>(largura),
                           static_cast<unsigned>(altura), 0, CopyFromParent, InputOutput,
                           CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
  XMapRaised(d, j);
  GC gc = DefaultGC(d, tela);
  XSetForeground(d, gc, BlackPixel(d, tela));
  const std::string linha =
      "O atendente vê a tela e ajuda a configurar o sistema: cadastro, relatórios, backup, "
      "0123456789 ";
  for (int passo = 0; !parar; ++passo) {
    XClearWindow(d, j);
    // The first baseline goes 14, 11, 8, 5, 2, -1 and then 12: the line that would be at -4 has
    // left the top and the next one, 16 pixels lower, takes over. Since y is at least -1 and -1 /
    // 16 is 0, n is never negative.
    for (int y = 14 - (passo * 3) % 16; y < altura; y += 16) {
      const int n = (y / 16 + passo / 5) % static_cast<int>(linha.size());
      const std::string texto =
          (linha.substr(static_cast<std::size_t>(n)) + linha + linha).substr(0, 230);
      XDrawString(d, j, gc, 4, y, texto.c_str(), static_cast<int>(texto.size()));
    }
    XSync(d, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000 / qps));
  }
  XCloseDisplay(d);
}

MedidaFfmpeg xoMedirFfmpeg(const std::string& display, int largura, int altura, int qps,
                           int segundos, int kbps) {
  MedidaFfmpeg medida;
  const std::string tamanho = std::to_string(largura) + "x" + std::to_string(altura);
  std::vector<std::string> args = {"ffmpeg",
                                   "-hide_banner",
                                   "-loglevel",
                                   "error",
                                   "-f",
                                   "x11grab",
                                   "-framerate",
                                   std::to_string(qps),
                                   "-video_size",
                                   tamanho,
                                   "-i",
                                   display,
                                   "-t",
                                   std::to_string(segundos),
                                   "-c:v",
                                   "libvpx",
                                   "-threads",
                                   "1",
                                   "-deadline",
                                   "realtime",
                                   "-cpu-used",
                                   "10",
                                   "-b:v",
                                   std::to_string(kbps) + "k",
                                   "-progress",
                                   "pipe:1",
                                   "-f",
                                   "null",
                                   "-"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // Its progress report ("frame=N" lines) comes through a pipe: its CPU
  // is divided by the frames it encoded itself.
  int canal[2];
  // Close-on-exec keeps both original ends out of ffmpeg; the copy that dup2 puts on descriptor 1
  // is without that flag and stays open.
  if (pipe2(canal, O_CLOEXEC) != 0) return medida;
  pid_t pid;
  posix_spawn_file_actions_t acoes;
  posix_spawn_file_actions_init(&acoes);
  posix_spawn_file_actions_adddup2(&acoes, canal[1], 1);
  const bool iniciou = posix_spawnp(&pid, "ffmpeg", &acoes, nullptr, argv.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&acoes);
  // While this process held a write end, the read below would never see the end of the stream.
  close(canal[1]);
  std::string progresso;
  char bloco[4096];
  // Drained before the child is waited for: with a full pipe ffmpeg would block and never exit. An
  // interrupted read is tried again.
  for (ssize_t n; iniciou && (n = read(canal[0], bloco, sizeof bloco)) != 0;) {
    if (n > 0) progresso.append(bloco, static_cast<std::size_t>(n));
    if (n < 0 && errno != EINTR) break;
  }
  close(canal[0]);
  for (std::size_t p = progresso.find("frame="); p != std::string::npos;
       p = progresso.find("frame=", p + 6)) {
    // Accepts the key only at the start of a line. The counts are running totals, so the last one
    // stands: frame=15 followed by frame=150 leaves 150.
    if (p == 0 || progresso[p - 1] == '\n') medida.quadros = std::atol(progresso.c_str() + p + 6);
  }
  if (iniciou) {
    int estado;
    rusage uso{};
    // Reaps the child and returns the usage of that child alone, not of others this process has
    // started.
    wait4(pid, &estado, 0, &uso);
    // A failed exit or no frames leaves the -1 in place. Otherwise 3 s of processor time over 150
    // frames gives 20 ms.
    if (WIFEXITED(estado) && WEXITSTATUS(estado) == 0 && medida.quadros > 0)
      medida.cpuPorQuadroMs = xdCpu(uso) * 1000 / static_cast<double>(medida.quadros);
  }
  return medida;
}

}  // namespace vantor
