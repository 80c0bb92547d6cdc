#include "midia/linux/LimiteTempoReal.h"

#include <sched.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "base/Log.h"

namespace vantor {

namespace {

constexpr int kVagas = 32;

// A registered thread, read and written by the handler too (atomics only).
struct Vaga {
  std::atomic<int64_t> tid{0};
  std::atomic<bool> rebaixada{false};
};

Vaga vagas[kVagas];
// A real-time thread that was not registered, sent back by the handler.
std::atomic<int64_t> rebaixadaSemRegistro{0};
sem_t avisos;

// Everything else, never touched by the handler; never destroyed (the
// logging thread lives as long as the process).
struct Estado {
  std::mutex trava;
  bool instalado = false;
  std::string nomes[kVagas];
  bool avisadas[kVagas] = {};
  int pendentes = 0;  // prepared requests not yet concluded
  bool limiteGuardado = false;
  rlimit limiteOriginal{};
};
Estado& estado = *new Estado;

static_assert(std::atomic<int64_t>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);

bool xlTempoReal(int politica) {
  politica &= ~SCHED_RESET_ON_FORK;
  return politica == SCHED_RR || politica == SCHED_FIFO;
}

void xRebaixar(pid_t tid) {
  sched_param parametro{};
  parametro.sched_priority = 0;
  sched_setscheduler(tid, SCHED_OTHER, &parametro);
}

// Async-signal-safe: system calls, atomics and sem_post only.
void xAoSigxcpu(int, siginfo_t*, void*) {
  const int errnoAntes = errno;
  const auto eu = static_cast<int64_t>(syscall(SYS_gettid));
  if (xlTempoReal(sched_getscheduler(0))) {
    xRebaixar(0);
    bool registrada = false;
    for (Vaga& vaga : vagas) {
      if (vaga.tid.load() == eu) {
        vaga.rebaixada.store(true);
        registrada = true;
      }
    }
    if (!registrada) rebaixadaSemRegistro.store(eu);
  } else {
    // Not the thread that ran over (it blocks the signal): every registered
    // one still in real time goes back.
    for (Vaga& vaga : vagas) {
      const int64_t tid = vaga.tid.load();
      if (tid > 0 && !vaga.rebaixada.load()) {
        xRebaixar(static_cast<pid_t>(tid));
        vaga.rebaixada.store(true);
      }
    }
  }
  // The kernel moved the soft limit a second on: back to half the hard one,
  // so that the next thread to run over also gets SIGXCPU before SIGKILL.
  rlimit limite{};
  if (getrlimit(RLIMIT_RTTIME, &limite) == 0 && limite.rlim_max != RLIM_INFINITY) {
    const rlim_t metade = limite.rlim_max / 2 > 0 ? limite.rlim_max / 2 : 1;
    if (limite.rlim_cur == RLIM_INFINITY || limite.rlim_cur > metade) {
      limite.rlim_cur = metade;
      setrlimit(RLIMIT_RTTIME, &limite);
    }
  }
  sem_post(&avisos);
  errno = errnoAntes;
}

// With estado.trava: the kept limit goes back once no thread is in real time and
// no request is under way.
void xRestaurarSeNenhuma() {
  if (!estado.limiteGuardado || estado.pendentes > 0) return;
  for (const Vaga& vaga : vagas) {
    if (vaga.tid.load() > 0 && !vaga.rebaixada.load()) return;
  }
  if (setrlimit(RLIMIT_RTTIME, &estado.limiteOriginal) != 0) {
    // The hard limit cannot rise again without CAP_SYS_RESOURCE: the soft
    // one goes back as far as the hard one allows.
    rlimit atual{};
    if (getrlimit(RLIMIT_RTTIME, &atual) == 0) {
      atual.rlim_cur = atual.rlim_max == RLIM_INFINITY
                           ? estado.limiteOriginal.rlim_cur
                           : (estado.limiteOriginal.rlim_cur == RLIM_INFINITY
                                  ? atual.rlim_max
                                  : std::min(estado.limiteOriginal.rlim_cur, atual.rlim_max));
      setrlimit(RLIMIT_RTTIME, &atual);
    }
  }
  estado.limiteGuardado = false;
}

void xAvisar(const std::string& nome, int64_t tid) {
  const std::string numero = std::to_string(tid);
  xLogAviso("voz: a thread " + (nome.empty() ? numero : "de " + nome + " (" + numero + ")") +
            " passou do limite de tempo real (RLIMIT_RTTIME) e voltou à prioridade normal");
}

// With estado.trava: the slot's thread sent back and not told yet is told.
void xAvisarVaga(int i) {
  const int64_t tid = vagas[i].tid.load();
  if (tid > 0 && vagas[i].rebaixada.load() && !estado.avisadas[i]) {
    estado.avisadas[i] = true;
    xAvisar(estado.nomes[i], tid);
  }
}

// The logging thread's round after the handler posted.
void xTratarAvisos() {
  const std::lock_guard<std::mutex> travado(estado.trava);
  for (int i = 0; i < kVagas; ++i) xAvisarVaga(i);
  if (const int64_t tid = rebaixadaSemRegistro.exchange(0); tid > 0) xAvisar("", tid);
  xRestaurarSeNenhuma();
}

// With estado.trava: the handler and its logging thread, once per process.
void xInstalar() {
  if (estado.instalado) return;
  estado.instalado = true;
  sem_init(&avisos, 0, 0);
  // A thread of its own: woken by the signal handler, which may not log.
  std::thread([] {
    for (;;) {
      while (sem_wait(&avisos) != 0) {
      }
      xTratarAvisos();
    }
  }).detach();
  struct sigaction acao {};
  acao.sa_sigaction = &xAoSigxcpu;
  acao.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&acao.sa_mask);
  sigaction(SIGXCPU, &acao, nullptr);
}

// With estado.trava.
void xLimparVaga(int64_t tid) {
  for (int i = 0; i < kVagas; ++i) {
    if (vagas[i].tid.load() == tid) {
      xAvisarVaga(i);  // sent back just before it ended
      vagas[i].tid.store(0);
      vagas[i].rebaixada.store(false);
      estado.avisadas[i] = false;
      estado.nomes[i].clear();
    }
  }
}

// Leaves the registry when the thread that registered itself ends.
struct SaidaThread {
  int64_t tid = 0;
  ~SaidaThread() {
    if (tid > 0) xLiberarTempoReal(tid);
  }
};

}  // namespace

bool xlPrepararTempoReal(int64_t maximoUs, std::string& erro) {
  const std::lock_guard<std::mutex> travado(estado.trava);
  xInstalar();
  rlimit atual{};
  if (getrlimit(RLIMIT_RTTIME, &atual) != 0) {
    erro = std::string("getrlimit(RLIMIT_RTTIME): ") + std::strerror(errno);
    return false;
  }
  const rlimit antes = atual;
  if (maximoUs >= 0) {
    const auto valor = static_cast<rlim_t>(maximoUs);
    if (atual.rlim_max == RLIM_INFINITY || atual.rlim_max > valor) atual.rlim_max = valor;
  }
  if (atual.rlim_max != RLIM_INFINITY) {
    const rlim_t metade = std::max<rlim_t>(atual.rlim_max / 2, 1);
    if (atual.rlim_cur == RLIM_INFINITY || atual.rlim_cur > metade) atual.rlim_cur = metade;
  }
  if ((atual.rlim_cur != antes.rlim_cur || atual.rlim_max != antes.rlim_max) &&
      setrlimit(RLIMIT_RTTIME, &atual) != 0) {
    erro = std::string("setrlimit(RLIMIT_RTTIME): ") + std::strerror(errno);
    return false;
  }
  if (!estado.limiteGuardado) {
    estado.limiteGuardado = true;
    estado.limiteOriginal = antes;
  }
  ++estado.pendentes;
  return true;
}

void xConcluirTempoReal(bool obtido, int64_t tid, const std::string& nome) {
  bool propria = false;
  {
    const std::lock_guard<std::mutex> travado(estado.trava);
    if (estado.pendentes > 0) --estado.pendentes;
    if (obtido && tid > 0) {
      xLimparVaga(tid);
      for (int i = 0; i < kVagas; ++i) {
        if (vagas[i].tid.load() == 0) {
          estado.nomes[i] = nome;
          estado.avisadas[i] = false;
          vagas[i].rebaixada.store(false);
          vagas[i].tid.store(tid);
          break;
        }
      }
      propria = tid == static_cast<int64_t>(gettid());
    }
    xRestaurarSeNenhuma();
  }
  if (propria) {
    thread_local SaidaThread saida;
    saida.tid = tid;
  }
}

void xLiberarTempoReal(int64_t tid) {
  if (tid <= 0) return;
  const std::lock_guard<std::mutex> travado(estado.trava);
  xLimparVaga(tid);
  xRestaurarSeNenhuma();
}

}  // namespace vantor
