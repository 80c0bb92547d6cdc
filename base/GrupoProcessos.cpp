/*
 * Runs one program in a process group and later kills it with whatever it started. xlIniciar
 * clears any earlier run, spawns the child and keeps its pid, group id and pidfd; xEncerrar kills,
 * reaps and resets all three. xlAtivo and xoProcessos keep no member list: they scan the system's
 * processes for the group id on each call. With `emergencia` set, the ids are also copied to two
 * atomics, through which xEncerrarGrupoEmergencia works without the object.
 */
#include "base/GrupoProcessos.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>

#include "base/ArvoreProcessos.h"
#include "base/LeituraProc.h"
#include "base/ProcessoFilho.h"
#include "base/Texto.h"

namespace vantor {

namespace {

namespace fs = std::filesystem;

constexpr int kEsperaGrupoMs = 3000;

// One pair for the whole process: starting a second object with `emergencia` set replaces the
// first one's ids.
std::atomic<pid_t> pidEmergencia{0};
std::atomic<pid_t> trabalhoEmergencia{0};

}  // namespace

GrupoProcessos::~GrupoProcessos() { xEncerrar(); }

bool GrupoProcessos::xlIniciar(const fs::path& programa, const std::vector<std::string>& argumentos,
                               const fs::path& pastaTrabalho, std::string& erro) {
  xEncerrar();
  LinhaComando linha;
  std::error_code ec;
  // Relative to the caller's folder, not to the working folder.
  const fs::path absoluto = programa.empty() ? programa : fs::absolute(programa, ec);
  if (!xlMontarLinhaPrograma(absoluto, argumentos, linha, erro)) return false;
  OpcoesFilho opcoes;
  // Group 0 makes the child lead a new group, so its pid serves below as the group id too.
  opcoes.grupo = 0;
  opcoes.pasta = pastaTrabalho;
  pid_t novo = 0;
  if (const int r = xnIniciarFilho(linha, opcoes, novo); r != 0) {
    erro = xaComErro("posix_spawn falhou", r);
    return false;
  }
  pid = novo;
  trabalho = novo;
  processo = xnAbrirPidfd(novo, 0);
  if (emergencia) {
    trabalhoEmergencia.exchange(trabalho);
    pidEmergencia.exchange(pid);
  }
  return true;
}

void GrupoProcessos::xEncerrar() {
  if (emergencia) {
    // Withdrawn before the reap below, after which the system may give these numbers to other
    // processes.
    trabalhoEmergencia.exchange(0);
    pidEmergencia.exchange(0);
  }
  if (pid > 0) {
    // First the tree (it reaches descendants that moved to a group of their
    // own), then whatever is left in the group, orphans included. The program
    // is still unreaped, so the group id cannot belong to anyone else.
    xEncerrarArvorePid(pid);
    if (trabalho > 0) ::kill(-trabalho, SIGKILL);
    int status = 0;
    xlEsperarFilho(pid, processo, kEsperaGrupoMs, status);
  }
  if (processo >= 0) ::close(processo);
  processo = -1;
  trabalho = 0;
  pid = 0;
}

bool GrupoProcessos::xlAtivo() const {
  if (trabalho <= 0) return false;
  bool ativo = false;
  xPercorrerProcessos([&](pid_t outro) {
    EstadoProcesso e;
    // Zombies do not count, so a program that ended but is still unreaped does not keep the group
    // active. Returning false stops the walk at the first match.
    ativo = xlLerEstado(outro, e) && e.grupo == trabalho && !xlZumbi(e);
    return !ativo;
  });
  return ativo;
}

pid_t GrupoProcessos::xoIdentificador() const { return trabalho; }

std::vector<ProcessoRegistrado> GrupoProcessos::xoProcessos() const {
  std::vector<ProcessoRegistrado> lista;
  if (trabalho <= 0) return lista;
  xPercorrerProcessos([&](pid_t outro) {
    EstadoProcesso e;
    if (xlLerEstado(outro, e) && e.grupo == trabalho && !xlZumbi(e)) {
      const ProcessoRegistrado registro{static_cast<std::uint32_t>(outro), e.inicio};
      if (outro == pid) {
        lista.insert(lista.begin(), registro);
      } else {
        lista.push_back(registro);
      }
    }
    return true;
  });
  return lista;
}

void xEncerrarGrupoEmergencia() noexcept {
  const pid_t grupo = trabalhoEmergencia.load();
  // Without the test, an unpublished 0 would make this kill(0), which signals the caller's own
  // group.
  if (grupo > 0) ::kill(-grupo, SIGKILL);
  xEncerrarArvorePid(pidEmergencia.load());
}

}  // namespace vantor
