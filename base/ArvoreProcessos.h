#pragma once

// Ending processes with everything they started, by pidfd: a pid reused by a
// later process is never signalled. Nothing here allocates on the heap except
// xnEncerrarProcessosDaPasta.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>

namespace vantor {

int xnAbrirPidfd(pid_t pid, unsigned bandeiras);
void xSinalPidfd(int pidfd, int sinal);

// A pidfd for the process only while it still is the one that started at
// `inicio` (a pid reused since then gives -1), and has not ended.
int xnAbrirConferido(pid_t pid, std::uint64_t inicio);
// Stops the process so it starts nothing more, ends its children's trees
// (at most 64 children per process, down to the eighth generation), then
// kills it. The calling process is never signalled.
void xEncerrarArvore(int pidfd, pid_t pid, int profundidade = 0);
// For a pid whose identity is certain (our own unreaped child).
void xEncerrarArvorePid(pid_t pid);

// Ends, with their trees, the processes whose executable lies inside the
// folder (compared exactly, after resolving the folder's links); returns how
// many. The calling process is never ended. The root, the system's folders
// and the home folder (xlPastaDoSistema) are refused with -1: they hold the
// programs of every process of the user.
int xnEncerrarProcessosDaPasta(const std::filesystem::path& pasta);
// After resolving links: the root, a folder right under it ("/usr", "/opt",
// "/home"), a folder right under /usr ("/usr/bin", "/usr/local"), the
// standard folders of /usr/local ("/usr/local/bin"), or the user's home.
bool xlPastaDoSistema(const std::filesystem::path& pasta);

}  // namespace vantor
