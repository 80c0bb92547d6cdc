#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vantor {

// Starts a program in a new session (it outlives this process and its
// terminal), in the program's folder, with /dev/null as standard input,
// output and error; does not wait.
bool xlAbrirProcessoSolto(const std::filesystem::path& programa,
                          const std::vector<std::string>& argumentos, std::string& erro);
// The same in the working folder `pasta` (relative to the caller's folder).
bool xlAbrirProcessoSolto(const std::filesystem::path& programa,
                          const std::vector<std::string>& argumentos,
                          const std::filesystem::path& pasta, std::string& erro);
// The same, giving 0 when started, else the error number (posix_spawn's, or
// EINVAL for a path or argument that no command line can hold).
int xnAbrirProcessoSolto(const std::filesystem::path& programa,
                         const std::vector<std::string>& argumentos,
                         const std::filesystem::path& pasta);

// Programs are always named by their path: nothing is searched, the result is
// the empty path.
std::filesystem::path xoProcurarNoPath(const std::string& programa);

// Waits up to the given time for any process (not only a child) to end;
// returns at once for an id of 0 or less or one that does not run.
void xEsperarProcessoTerminar(std::int64_t pid, int segundos);
void xEsperarProcessoTerminar(std::int64_t pid, std::chrono::milliseconds prazo);

}  // namespace vantor
