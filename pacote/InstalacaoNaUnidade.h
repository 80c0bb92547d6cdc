#pragma once

// The install as a transient service of the system manager
// (pacote/ForaDoChamador.h): the installer runs systemd-run, which starts
// this same installer as the unit and waits for it, the unit's output going
// straight to the caller (--pipe), and only waits. What systemd-run's end
// means:
//
// - one of the installer's codes but 0: the unit's own outcome, its sentence
//   already on the output;
// - 0: systemd-run says 0 for a unit whose result is "success", and that is
//   also what a unit the manager skipped gets (an administrator's drop-in
//   with a Condition…, which nothing here can see: a transient unit is
//   collected once it ends). So 0 counts only when dpkg shows the version
//   asked for installed and configured; otherwise the manager did not run
//   the install, and that is said (code 15);
// - anything else (systemd-run could not start the unit, or it or its wait
//   ended without the unit's result: a signal, a lost connection): the unit
//   may still be installing, so the installer waits for it to end (its
//   ActiveState, asked of systemctl every second, for at most
//   kSegundosEsperaUnidade), then asks dpkg: the version asked for
//   installed counts as installed, else the sentence says what is known.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/AjudanteAtualizacao.h"
#include "base/Relogio.h"
#include "pacote/ForaDoChamador.h"

namespace vantor {

inline constexpr char kSystemctl[] = "/usr/bin/systemctl";
// How long the installer waits for a unit whose systemd-run ended without
// its result: apt's 5 minutes for the package system, dpkg's as many, and
// the install itself.
inline constexpr int kSegundosEsperaUnidade = 20 * 60;

struct PedidoUnidade {
  std::string unidade;  // "suporte-vantor-atualizacao-<pid>.service"
  std::string uid;      // who asked
  std::filesystem::path ajudante = kAjudanteAtualizacao;
  std::vector<std::string> argumentos;  // the installer's three
  std::string versao;                   // the package's Debian version asked for
  std::filesystem::path systemdRun = kSystemdRun;
  std::filesystem::path systemctl = kSystemctl;
  std::filesystem::path pastaDpkg = "/var/lib/dpkg";
  std::reference_wrapper<Relogio> relogio = xoRelogioSistema();
  int segundosEsperaUnidade = kSegundosEsperaUnidade;
  int saida = 1;  // the installer's output, which becomes systemd-run's and the unit's
};

struct ResultadoUnidade {
  SaidaAjudante saida = SaidaAjudante::falhou;
  // The sentence the installer still writes; empty when the unit's own
  // (already on the output) is the outcome's.
  std::string mensagem;
};

// Runs systemd-run (its output the installer's own) and tells its end.
ResultadoUnidade xoInstalarNaUnidade(const PedidoUnidade& pedido);

}  // namespace vantor
