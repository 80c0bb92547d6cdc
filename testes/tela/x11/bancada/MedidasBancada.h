#pragma once

// What the screen benchmark's modes share: processor time, the scenes drawn
// on its own display, and ffmpeg's figure measured on it.

#include <sys/resource.h>

#include <atomic>
#include <string>

namespace vantor {

// Processor time of the calling thread, and of a process's rusage, in s.
double xdCpuThread();
double xdCpu(const rusage& r);

// Scrolling text over the whole screen (largura × altura), 3 pixels every
// frame at `qps` frames/s, until `parar`.
void xCenaRolando(const std::string& display, int largura, int altura, int qps,
                  std::atomic<bool>& parar);

// ffmpeg's x11grab + libvpx on `display` for `segundos` (one encoder thread,
// realtime, speed 10, at `kbps`): its processor time divided by the frames
// it encoded itself (its `-progress` report). cpuPorQuadroMs < 0 when it
// could not run.
struct MedidaFfmpeg {
  double cpuPorQuadroMs = -1;
  long quadros = 0;
};
MedidaFfmpeg xoMedirFfmpeg(const std::string& display, int largura, int altura, int qps,
                           int segundos, int kbps);

}  // namespace vantor
