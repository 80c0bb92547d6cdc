#pragma once

// Starting child processes with posix_spawn and waiting for them.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/Sistema.h"

namespace vantor {

struct OpcoesFilho {
  pid_t grupo = -1;  // -1 keeps the caller's group, 0 a new one, else joins it
  bool novaSessao = false;
  int saida = -1;               // descriptor for standard output and error; -1: /dev/null
  std::filesystem::path pasta;  // working folder; empty: the caller's
};

// The program's path and the arguments as a command line (see
// xlMontarLinhaComando).
bool xlMontarLinhaPrograma(const std::filesystem::path& programa,
                           const std::vector<std::string>& argumentos, LinhaComando& linha,
                           std::string& erro);
// posix_spawn with a clean slate: standard descriptors as asked, every other
// descriptor closed, default signal handlers, nothing blocked. 0 or an errno.
int xnIniciarFilho(const LinhaComando& linha, const OpcoesFilho& opcoes, pid_t& pid);
// Polls the pidfd (or, without one, the pid) until the child ended or the time
// passed; reaps it when it ended. False when it still runs.
bool xlEsperarFilho(pid_t pid, int pidfd, int milissegundos, int& status);
// The exit status; 128 + signal for a signal, 1 when we ended it.
int xnCodigoSaida(int status, bool encerradoPorNos);

}  // namespace vantor
