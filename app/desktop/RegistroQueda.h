#pragma once

// The crash log: when the process receives SIGSEGV, SIGBUS, SIGILL, SIGFPE or
// SIGABRT, two error lines go to the program's log before the signal takes its
// default course (the process ends by that signal):
//   "QUEDA: sinal N (NOME) código C em MODULO+0xDESLOC (endereço 0xENDERECO)"
//   "QUEDA: pilha (thread TID): +0x... +0x..."
// The address is the faulting instruction's; the module and its offset come
// from the dynamic loader (dladdr), "?" and the address itself when none holds
// it. The stack lists up to 40 return addresses inside the main executable,
// as offsets from its base, from the faulting frame outwards.
//
// The handler runs on an alternate stack, takes no lock of ours and allocates
// nothing: it formats into stack buffers and writes with write(2). It opens
// the file again (so a rotation since start does not send the lines to the
// old file): the installed path, or the log's file when the log was switched
// to another since the installation (base/Log.h's xaCaminhoLogSinal); and
// falls back to the descriptor opened at installation.

#include <filesystem>
#include <string>

namespace vantor {

// Installs the handlers for the log file at that path (created owner-only
// when missing); may be called again to point at another file. False with
// erro when the file or the alternate stack could not be prepared (the
// handlers are then not installed).
bool xlInstalarRegistroQueda(const std::filesystem::path& arquivoLog, std::string& erro);

}  // namespace vantor
