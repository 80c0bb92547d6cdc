#pragma once

// The Linux means of raising a thread (see midia/PrioridadeThreads.h):
// RealtimeKit over the system bus (org.freedesktop.RealtimeKit1), SCHED_RR
// and nice values, within the process's limits.

#include <cstdint>
#include <memory>
#include <string>

#include "midia/PrioridadeThreads.h"

namespace vantor {

std::unique_ptr<SistemaPrioridade> xoSistemaPrioridadeLinux();

// The calling thread's Linux thread id.
int64_t xnTidAtual();

// Raises the thread `tid` of this process as far as allowed and logs what
// was obtained under the name `thread` (a warning when nothing was).
ResultadoPrioridade xoElevarThreadAudio(const std::string& thread, int64_t tid);

}  // namespace vantor
