#pragma once

// The Linux means of raising a thread (see midia/PrioridadeThreads.h):
// RealtimeKit over the system bus (org.freedesktop.RealtimeKit1), SCHED_RR
// and nice values, within the process's limits.

#include <cstdint>
#include <memory>
#include <string>

#include "midia/PrioridadeThreads.h"

namespace vantor {

// A thread put in real time is registered under the name `thread` for the
// handling of its time limit (midia/linux/LimiteTempoReal.h).
std::unique_ptr<SistemaPrioridade> xoSistemaPrioridadeLinux(const std::string& thread = "");

// The calling thread's Linux thread id.
int64_t xnTidAtual();

// Raises the thread `tid` of this process as far as allowed and logs what
// was obtained under the name `thread` (a warning when nothing was). A
// thread raised by itself leaves the real-time registry when it ends; one
// raised by another thread is let go with xLiberarTempoReal(tid) once it has
// ended.
ResultadoPrioridade xoElevarThreadAudio(const std::string& thread, int64_t tid);

}  // namespace vantor
