#pragma once

// The threads of this process in real time and their CPU-time limit
// (RLIMIT_RTTIME). A real-time thread that runs longer than the soft limit
// without sleeping brings the process SIGXCPU, whose default course ends the
// program, and past the hard limit SIGKILL. Here, for the threads raised to
// real time (midia/linux/PrioridadeLinux.h):
// - before a raise the limit gets its soft value well below the hard one
//   (half of it), so that SIGXCPU comes before SIGKILL; the value before the
//   first raise is kept;
// - SIGXCPU is handled: the thread that ran over goes back to normal
//   scheduling (SCHED_OTHER) inside the handler, which only makes system
//   calls and touches atomics. The signal goes to the thread that ran over
//   unless that thread blocks it; landing on a thread not in real time, it
//   sends every registered real-time thread back. A thread of this file's
//   own, waiting on a semaphore the handler posts, logs each thread sent
//   back once, outside the handler;
// - once no registered thread is in real time, the limit goes back to the
//   kept value as far as the kernel allows (a lowered hard limit rises again
//   only with CAP_SYS_RESOURCE; without it the soft limit goes back up to
//   the hard one).
// Any thread may call these.

#include <cstdint>
#include <string>

namespace vantor {

// Before asking for real time for a thread: the hard limit lowered to
// `maximoUs` (-1: left as it is), the soft one to half of the hard one when
// that is finite. False with `erro` when the limit could not be set (nothing
// to undo then). Each successful call is followed by xConcluirTempoReal.
bool xlPrepararTempoReal(int64_t maximoUs, std::string& erro);

// After the request: `tid` is now in real time (`obtido`), named `nome` in the
// log, or the request failed and the limit goes back when no other thread is
// in real time. A thread registered by itself leaves the registry when it
// ends; others leave by xLiberarTempoReal.
void xConcluirTempoReal(bool obtido, int64_t tid, const std::string& nome);

// The thread `tid` has ended or left real time (unknown ids are ignored).
void xLiberarTempoReal(int64_t tid);

}  // namespace vantor
