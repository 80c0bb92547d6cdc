#pragma once

// The scheduling priority of the threads that move sound (capture, playback
// and the sound server's loops) and the remote screen (capture, encoding,
// sending): raised as far as the session allows, so that a busy machine does
// not make the call stutter nor the screen fall behind. Which means to try
// and in what order is decided here from the limits found; the system calls
// themselves sit behind SistemaPrioridade (midia/linux holds the Linux one).

#include <cstdint>
#include <string>
#include <vector>

namespace vantor {

// What the session allows this process, as the device code found it.
struct LimitesPrioridade {
  bool rtkit = false;                 // RealtimeKit answers on the system bus
  int32_t rtkitPrioridadeMaxima = 0;  // its MaxRealtimePriority
  int32_t rtkitNiceMinimo = 0;        // its MinNiceLevel
  int64_t rtkitTempoRtMaximoUs = 0;   // its RTTimeUSecMax
  int64_t rttimeMaximoUs = -1;        // hard RLIMIT_RTTIME; -1 unlimited
  int32_t rlimitRtprio = 0;           // soft RLIMIT_RTPRIO
  int32_t rlimitNice = 0;             // soft RLIMIT_NICE (lowest nice: 20 minus it)
  bool privilegiado = false;          // CAP_SYS_NICE: no limit applies
  int32_t niceAtual = 0;              // of the thread to raise
};

enum class MeioPrioridade { rtkitTempoReal, escalonador, rtkitNice, nice };

// One way to raise a thread. `valor` is the SCHED_RR priority for the
// real-time means and the nice value for the others.
struct TentativaPrioridade {
  MeioPrioridade meio = MeioPrioridade::nice;
  int32_t valor = 0;
  // rtkitTempoReal: RLIMIT_RTTIME (soft and hard) to set first, because
  // RealtimeKit refuses a process whose limit is above its own; -1 to leave.
  int64_t rttimeUs = -1;
};

// Never above this real-time priority: enough to come before every normal
// thread, and below the kernel's and the sound server's own.
constexpr int32_t kPrioridadeTempoRealAudio = 20;
// Never below this nice value (the sound server's own threads use -11).
constexpr int32_t kNiceMinimoAudio = -11;
// The screen's threads: never real time (a frame's encoding takes tens of
// milliseconds of processor, which real time would take from everything
// else), and one step behind the sound.
constexpr int32_t kNiceMinimoVideo = -10;

// What the raised thread carries.
enum class UsoPrioridade { audio, video };

// The means worth trying, strongest first: real time through RealtimeKit,
// real time by the scheduler within RLIMIT_RTPRIO (or with CAP_SYS_NICE),
// a lower nice value through RealtimeKit, a lower nice value within
// RLIMIT_NICE. Empty when nothing can be raised. For video only the nice
// means, down to kNiceMinimoVideo.
std::vector<TentativaPrioridade> xoTentativasPrioridade(const LimitesPrioridade& limites,
                                                        UsoPrioridade uso = UsoPrioridade::audio);

struct ResultadoPrioridade {
  bool elevada = false;
  TentativaPrioridade obtida;  // when elevada
  std::string erros;           // the failed means, "; " between them
  // Nothing was tried: the thread already ran at the priority asked (a
  // thread the library's pool hands out again keeps what it was given).
  bool jaEstava = false;
};

// The system calls behind the attempts. Any thread.
class SistemaPrioridade {
 public:
  virtual ~SistemaPrioridade() = default;
  // The calling thread's id (what the other calls take).
  virtual int64_t xnTidAtual() = 0;
  // The limits for the thread `tid` of this process.
  virtual LimitesPrioridade xoLimites(int64_t tid) = 0;
  // Applies one means to the thread; false with `erro` set.
  virtual bool xlAplicar(const TentativaPrioridade& tentativa, int64_t tid, std::string& erro) = 0;
};

// Tries the means of xoTentativasPrioridade in order until one works. A
// thread with nothing left to try that already runs at its use's nice value
// or lower (kNiceMinimoAudio, kNiceMinimoVideo) counts as raised.
ResultadoPrioridade xoElevarThread(SistemaPrioridade& sistema, int64_t tid,
                                   UsoPrioridade uso = UsoPrioridade::audio);

// The log line of a raise ("voz: " or "tela remota: " by `uso`): `elevada`
// false makes it a warning.
std::string xaTextoPrioridade(const std::string& thread, const ResultadoPrioridade& resultado,
                              UsoPrioridade uso = UsoPrioridade::audio);

}  // namespace vantor
