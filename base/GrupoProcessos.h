#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/RegistroProcessos.h"

namespace vantor {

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

}  // namespace vantor
