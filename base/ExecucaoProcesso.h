#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/Relogio.h"

namespace vantor {

class GrupoProcessos;

// The outcome of a console program run with xoExecutarProcesso.
struct ResultadoProcesso {
  bool iniciou = false;
  bool tempoEsgotado = false;
  bool cancelado = false;
  // The exit status; 128 + signal when a signal ended it, 1 when it was ended
  // for the time-out or the cancellation, kCodigoAindaAtivo when it kept
  // running after its output closed (it is then ended like at a time-out,
  // with tempoEsgotado set), -1 when it never started.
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
// that group and only its own process tree is ended). A program that
// closes its output has until the deadline, and at most 5 s, to end. Blocks
// until the program ended, was ended, or failed to start. The deadline is
// measured on `relogio` (read at least every 50 ms); the form in seconds
// measures it on the system's clock.
ResultadoProcesso xoExecutarProcesso(const std::filesystem::path& programa,
                                     const std::vector<std::string>& argumentos, int segundos,
                                     GrupoProcessos* grupo, const std::atomic<bool>* cancelar);
ResultadoProcesso xoExecutarProcesso(const std::filesystem::path& programa,
                                     const std::vector<std::string>& argumentos,
                                     std::chrono::milliseconds prazo, GrupoProcessos* grupo,
                                     const std::atomic<bool>* cancelar, Relogio& relogio);

}  // namespace vantor
