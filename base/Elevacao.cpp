/*
 * Starts a program through an elevator such as pkexec and turns the elevator's failures into error
 * texts. One path only hands over: it returns once the elevator has given way to the program or
 * has ended. The other waits for the end within a time limit and returns the exit code. Both start
 * the process in the same helper and read its exit code through the same check. The two functions
 * without an elevator parameter apply these paths to the running executable with pkexec.
 */
#include "base/Elevacao.h"

#include <unistd.h>

#include <algorithm>
#include <climits>

#include "base/Arquivos.h"
#include "base/ArvoreProcessos.h"
#include "base/LeituraProc.h"
#include "base/Log.h"
#include "base/ProcessoFilho.h"
#include "base/Sistema.h"
#include "base/Texto.h"

namespace vantor {

namespace {

namespace fs = std::filesystem;

constexpr int kTurnoEsperaMs = 50;
constexpr char kPkexec[] = "/usr/bin/pkexec";
// pkexec's own exit codes: the user dismissed the prompt; not authorised or failed.
constexpr int kPkexecDispensado = 126;
constexpr int kPkexecRecusado = 127;

// "não terminou em N s" (or N ms for a time that is not whole seconds).
std::string xaTempo(std::chrono::milliseconds prazo) {
  // 30000 ms reads "30 s", while 1500 ms stays "1500 ms" instead of being rounded.
  const long long ms = prazo.count();
  if (ms % 1000 == 0) return std::to_string(ms / 1000) + " s";
  return std::to_string(ms) + " ms";
}

std::string xaNaoSuportado() { return "não suportado neste sistema (pkexec não encontrado)"; }

bool xlElevadorPresente() { return ::access(kPkexec, X_OK) == 0; }

// Starts `elevador programa argumentos...` in the program's folder.
bool xlIniciarElevado(const fs::path& elevador, const fs::path& programa,
                      const std::vector<std::string>& argumentos, bool novaSessao, pid_t& pid,
                      std::string& erro, const std::string& prefixoErro) {
  // The elevator is the process that is started, so the program's path goes in as its first
  // argument, ahead of the program's own.
  std::vector<std::string> todos;
  todos.push_back(xaTextoCaminho(programa));
  todos.insert(todos.end(), argumentos.begin(), argumentos.end());
  LinhaComando linha;
  if (!xlMontarLinhaPrograma(elevador, todos, linha, erro)) return false;
  OpcoesFilho opcoes;
  opcoes.novaSessao = novaSessao;
  opcoes.grupo = novaSessao ? -1 : 0;
  opcoes.pasta = programa.parent_path();
  if (const int r = xnIniciarFilho(linha, opcoes, pid); r != 0) {
    erro = xaComErro(prefixoErro, r);
    return false;
  }
  return true;
}

// pkexec's failure codes as our error texts; false when the code is the
// program's own.
bool xlFalhaElevador(int codigo, const std::string& prefixo, std::string& erro) {
  // Codes 126 and 127 are always taken as the elevator's, so a program run this way should not use
  // them for results of its own.
  if (codigo == kPkexecDispensado) {
    erro = "elevação cancelada pelo usuário";
    return true;
  }
  if (codigo == kPkexecRecusado) {
    erro = xaComErro(prefixo, codigo);
    return true;
  }
  return false;
}

}  // namespace

bool xlRelancarElevado(const fs::path& elevador, const fs::path& programa,
                       const std::vector<std::string>& argumentos, std::string& erro) {
  pid_t pid = 0;
  if (!xlIniciarElevado(elevador, programa, argumentos, true, pid, erro, "falha ao relançar")) {
    return false;
  }
  // pkexec refuses to serve a parent that has ended, so the caller must not
  // end before pkexec has handed over to the program: wait until the process
  // runs something other than the elevator (accepted) or pkexec ends.
  Descritor pidfd(xnAbrirPidfd(pid, 0));
  // The kernel keeps at most 15 bytes of a process name, so a longer elevator name has to be cut
  // the same way or it would never match.
  const std::string nomeElevador = xaTextoCaminho(elevador.filename()).substr(0, 15);
  // There is no time limit: the caller is held until one of the two exits below is reached,
  // however long the user takes to answer the prompt.
  for (;;) {
    int status = 0;
    if (xlEsperarFilho(pid, pidfd.xnValor(), kTurnoEsperaMs, status)) {
      // The process may end between two looks at its name. Any code but 126 and 127 then counts as
      // a successful handover, even when the program itself ended with an error.
      const int codigo = xnCodigoSaida(status, false);
      return !xlFalhaElevador(codigo, "falha ao relançar", erro);
    }
    // An empty name tells nothing about the handover, so the loop goes round again.
    const std::string nome = xaNomeKernel(pid);
    if (!nome.empty() && nome != nomeElevador) return true;
  }
}

// Returns the program's exit code, or -1 with the reason in `erro` when the start fails, the time
// runs out or the elevator refuses.
std::int32_t xnExecutarElevadoEsperando(const fs::path& elevador, const fs::path& programa,
                                        const std::vector<std::string>& argumentos,
                                        std::chrono::milliseconds prazo, std::string& erro) {
  pid_t pid = 0;
  if (!xlIniciarElevado(elevador, programa, argumentos, false, pid, erro, "falha ao executar")) {
    return -1;
  }
  Descritor pidfd(xnAbrirPidfd(pid, 0));
  int status = 0;
  // The wait takes an int, so a negative limit becomes 0 and one beyond INT_MAX milliseconds is
  // cut to INT_MAX.
  const long long ms = std::clamp<long long>(prazo.count(), 0, INT_MAX);
  if (!xlEsperarFilho(pid, pidfd.xnValor(), static_cast<int>(ms), status)) {
    erro = "não terminou em " + xaTempo(prazo);
    return -1;
  }
  const int codigo = xnCodigoSaida(status, false);
  if (xlFalhaElevador(codigo, "falha ao executar", erro)) return -1;
  return codigo;
}

// Each failure ends in `motivo`, so a single place writes the log line and fills `erro`; on
// success `erro` is left untouched.
bool xlRelancarComoAdministrador(const std::vector<std::string>& argumentos, std::string& erro) {
  const fs::path programa = xoExecutavelAtual();
  const std::string texto = xaTextoCaminho(programa);
  std::string motivo;
  bool ok = false;
  if (programa.empty()) {
    motivo = "não foi possível determinar o caminho do executável";
  } else if (!xlElevadorPresente()) {
    motivo = xaNaoSuportado();
  } else {
    ok = xlRelancarElevado(kPkexec, programa, argumentos, motivo);
  }
  if (ok) {
    xLogInfo("executar como administrador: iniciado pelo pkexec — " + texto);
    return true;
  }
  xLogAviso("executar como administrador: " + texto + " — " + motivo);
  erro = motivo;
  return false;
}

std::int32_t xnExecutarComoAdministradorEsperando(const std::vector<std::string>& argumentos,
                                                  int segundos, std::string& erro) {
  const fs::path programa = xoExecutavelAtual();
  if (programa.empty()) {
    erro = "não foi possível determinar o caminho do executável";
    return -1;
  }
  // Tested before the start so that a system without pkexec gets its own message instead of a
  // general start failure.
  if (!xlElevadorPresente()) {
    erro = xaNaoSuportado();
    return -1;
  }
  // Negative seconds count as 0; 30 becomes a limit of 30000 ms.
  return xnExecutarElevadoEsperando(kPkexec, programa, argumentos,
                                    std::chrono::seconds(std::max(segundos, 0)), erro);
}

}  // namespace vantor
