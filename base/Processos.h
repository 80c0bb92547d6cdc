#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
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

// A program started in a process group of its own, so that everything it
// starts in turn ends together with it. The started program is kept unreaped
// until xEncerrar: while it exists (even as a zombie) its pid, and so the
// group's id, cannot be given to another process. One owner thread.
class GrupoProcessos {
 public:
  GrupoProcessos() = default;
  ~GrupoProcessos();
  GrupoProcessos(const GrupoProcessos&) = delete;
  GrupoProcessos& operator=(const GrupoProcessos&) = delete;

  // Ends whatever the group held, then starts the program (a path, never looked
  // up on PATH) with the arguments in the working folder (empty: the caller's).
  // Standard input, output and error are /dev/null.
  bool xlIniciar(const std::filesystem::path& programa, const std::vector<std::string>& argumentos,
                 const std::filesystem::path& pastaTrabalho, std::string& erro);
  // Ends every process of the group (and the started program's descendants
  // that left it), waits up to 3 s for the program and reaps it.
  void xEncerrar();
  // Some process of the group still runs (also after the program itself ended).
  bool xlAtivo() const;
  // The process group id while the group runs, else 0.
  pid_t xoIdentificador() const;
  // The group's running processes, the started program first.
  std::vector<ProcessoRegistrado> xoProcessos() const;

  // Set before xlIniciar: the group is published for xEncerrarGrupoEmergencia.
  bool emergencia = false;

 private:
  pid_t trabalho = 0;  // process group id, 0 when none
  pid_t pid = 0;       // the started program, 0 when none
  int processo = -1;   // pidfd of the started program, -1 when none
};

// Ends the group published with `emergencia` and its program's process tree.
// Takes no lock and allocates nothing: callable from any thread at any time.
void xEncerrarGrupoEmergencia() noexcept;

// Replaces the registry file (owner-only): one line per record, "pid criacao\n".
bool xlGravarRegistroProcessos(const std::filesystem::path& arquivo,
                               const std::vector<ProcessoRegistrado>& processos);
// Ends (with their trees) the registered processes that still run with the
// recorded start time, deletes the file and returns how many were ended. A
// file older than the current boot names no process that still runs.
int xnEncerrarProcessosRegistrados(const std::filesystem::path& arquivo);
// Ends, with their trees, the processes whose executable lies inside the
// folder (compared exactly, after resolving the folder's links); returns how
// many. The calling process is never ended.
int xnEncerrarProcessosDaPasta(const std::filesystem::path& pasta);
// Programs are always named by their path: nothing is searched, the result is
// the empty path.
std::filesystem::path xoProcurarNoPath(const std::string& programa);

// The outcome of a console program run with xoExecutarProcesso.
struct ResultadoProcesso {
  bool iniciou = false;
  bool tempoEsgotado = false;
  bool cancelado = false;
  // The exit status; 128 + signal when a signal ended it, 1 when it was ended
  // for the time-out or the cancellation, kCodigoAindaAtivo when it kept
  // running after its output closed, -1 when it never started.
  std::int32_t codigo = -1;
  // Standard output and error as they arrived; appending stops once it holds
  // more than kLimiteSaida bytes, so at most kLimiteSaida + 4096.
  std::string saida;
  std::string erro;  // why the program could not be started
};

inline constexpr std::size_t kLimiteSaida = 65535;
inline constexpr std::int32_t kCodigoAindaAtivo = 259;

// Runs a program (a path, never looked up on PATH) in a new process group
// with standard input /dev/null and standard output and error in one pipe.
// The deadline and the cancellation flag (may be null) are checked on every
// turn of the reading loop, also while output keeps coming; either ends the
// whole process group (or, with a GrupoProcessos given, the program joins
// that group and only its own process tree is ended). Blocks until the
// program ended, was ended, or failed to start.
ResultadoProcesso xoExecutarProcesso(const std::filesystem::path& programa,
                                     const std::vector<std::string>& argumentos, int segundos,
                                     const std::atomic<bool>* cancelar, GrupoProcessos* grupo);
ResultadoProcesso xoExecutarProcesso(const std::filesystem::path& programa,
                                     const std::vector<std::string>& argumentos,
                                     std::chrono::milliseconds prazo,
                                     const std::atomic<bool>* cancelar, GrupoProcessos* grupo);

// Some running process's executable file name (the last component of
// /proc/PID/exe) equals the name, ignoring ASCII letter case. A name with a
// folder part never matches.
bool xlProcessoRodando(const std::string& nomeExecutavel);

// Starts a program in a new session (it outlives this process and its
// terminal), in the program's folder, with /dev/null as standard input,
// output and error; does not wait.
bool xlAbrirProcessoSolto(const std::filesystem::path& programa,
                          const std::vector<std::string>& argumentos, std::string& erro);

// This executable again as root through pkexec; false with "não suportado..."
// where pkexec is not installed. Waits until pkexec has either started the
// program (true) or given up (false: "elevação cancelada pelo usuário" when the
// user dismissed the prompt). Logs the outcome.
bool xlRelancarComoAdministrador(const std::vector<std::string>& argumentos, std::string& erro);
// This executable as root through pkexec, waiting up to the given seconds;
// its exit code, or -1 with erro.
std::int32_t xnExecutarComoAdministradorEsperando(const std::vector<std::string>& argumentos,
                                                  int segundos, std::string& erro);
// The same two with the elevating program and the program given (tests put a
// stand-in for pkexec here).
bool xlRelancarElevado(const std::filesystem::path& elevador, const std::filesystem::path& programa,
                       const std::vector<std::string>& argumentos, std::string& erro);
std::int32_t xnExecutarElevadoEsperando(const std::filesystem::path& elevador,
                                        const std::filesystem::path& programa,
                                        const std::vector<std::string>& argumentos,
                                        std::chrono::milliseconds prazo, std::string& erro);

// Waits up to the given time for any process (not only a child) to end;
// returns at once for an id of 0 or less or one that does not run.
void xEsperarProcessoTerminar(std::int64_t pid, int segundos);
void xEsperarProcessoTerminar(std::int64_t pid, std::chrono::milliseconds prazo);

}  // namespace vantor
