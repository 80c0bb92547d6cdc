#pragma once

// Reading /proc without heap memory: these run inside the emergency end too,
// which may be called from any thread at any time.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

namespace vantor {

struct EstadoProcesso {
  char estado = '?';
  pid_t pai = 0;
  pid_t grupo = 0;
  std::uint64_t inicio = 0;  // start time, clock ticks since boot
};

// "/proc/<pid>/<nome>" into a fixed buffer.
void xMontarCaminhoProc(char (&caminho)[64], pid_t pid, const char* nome);
// A small file of /proc read whole into the buffer; its length or -1.
ssize_t xnLerProc(pid_t pid, const char* nome, char* buffer, std::size_t tamanho);
// Fields 3 (state), 4 (parent), 5 (process group) and 22 (start time) of
// /proc/PID/stat.
bool xlLerEstado(pid_t pid, EstadoProcesso& e);
bool xlZumbi(const EstadoProcesso& e);

// Calls continuar(pid, contexto) for every process in /proc until it answers
// false.
void xPercorrerProcessos(bool (*continuar)(pid_t, void*), void* contexto);
// The same with any callable taking a pid; nothing is allocated.
template <typename Funcao>
void xPercorrerProcessos(Funcao&& continuar) {
  using Tipo = std::remove_reference_t<Funcao>;
  xPercorrerProcessos(
      [](pid_t pid, void* contexto) {
        return static_cast<bool>((*static_cast<Tipo*>(contexto))(pid));
      },
      static_cast<void*>(&continuar));
}

// The kernel's name of the process (/proc/PID/comm): the executable file
// name cut at 15 bytes. It changes when the process executes another program.
std::string xaNomeKernel(pid_t pid);
// The executable file name of a process: the last component of /proc/PID/exe
// (without the " (deleted)" mark of a replaced file). Empty with the errno.
std::string xaNomeImagem(pid_t pid, int& codigo);

// Some running process's executable file name (the last component of
// /proc/PID/exe) equals the name, ignoring ASCII letter case. A name with a
// folder part never matches.
bool xlProcessoRodando(const std::string& nomeExecutavel);

}  // namespace vantor
