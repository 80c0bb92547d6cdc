#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace vantor {

// One process as the registry file keeps it. `criacao` is the process's start
// time in clock ticks since boot (field 22 of /proc/PID/stat), 0 when unknown:
// together with the pid it tells the process apart from a later one that got
// the same pid.
struct ProcessoRegistrado {
  std::uint32_t pid = 0;
  std::uint64_t criacao = 0;
};

// Replaces the registry file (owner-only): one line per record, "pid criacao\n".
bool xlGravarRegistroProcessos(const std::filesystem::path& arquivo,
                               const std::vector<ProcessoRegistrado>& processos);
// Ends (with their trees) the registered processes that still run with the
// recorded start time, deletes the file and returns how many were ended. A
// file older than the current boot names no process that still runs.
int xnEncerrarProcessosRegistrados(const std::filesystem::path& arquivo);

}  // namespace vantor
