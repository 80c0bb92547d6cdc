#pragma once

// The update's installer once it runs as root from its known start
// (pacote/InicioConhecido.h): who asked, the request, where the install runs
// (pacote/ForaDoChamador.h, pacote/InstalacaoNaUnidade.h), the machine's
// update lock (pacote/TravaAtualizacao.h), the install
// (pacote/InstalacaoConferida.h) and the lines it writes
// (pacote/SaidaInstalador.h). The installer's main gathers what the process
// was given and calls this; the tests give their own folders, programs and
// install.
//
// - Who asked: pkexec's PKEXEC_UID; in the unit the installer started,
//   kVariavelUsuarioUnidade (pkexec always sets PKEXEC_UID, so no caller of
//   pkexec reaches that form). Their home from the system's user list.
// - A resource limit the known start could not raise (limiteCurto) refuses
//   the install (code 15) only where it would run in it: not where systemd
//   runs it as a unit, which starts with the system's limits.
// - The lock is let go before the last line is written: a caller that never
//   reads its output holds nothing once the install is over.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/AjudanteAtualizacao.h"
#include "pacote/InstalacaoConferida.h"
#include "pacote/InstalacaoNaUnidade.h"
#include "pacote/SaidaInstalador.h"
#include "pacote/TravaAtualizacao.h"

namespace vantor {

struct AmbienteInstalador {
  std::optional<std::string> pkexecUid;      // PKEXEC_UID, when set
  std::optional<std::string> uidDaUnidade;   // kVariavelUsuarioUnidade, when set
  std::optional<std::string> nomeDaUnidade;  // kVariavelNomeUnidade, when set
  std::string limiteCurto;                   // from xlPartirDoEstadoConhecido
  bool systemd = false;                      // xlSystemdPresente()
  std::filesystem::path montagemCgroup = "/sys/fs/cgroup";
  std::filesystem::path arquivoTrava = kArquivoTravaAtualizacao;
  int saida = 1;  // where the lines go (standard output)
  int msEsperaSaida = kMsEsperaSaidaInstalador;
  // The unit's path: its programs, clock and bound (unidade, uid,
  // argumentos, versao and pastaDpkg, atualizacao's, are filled in here).
  PedidoUnidade unidade;
  // The install's folders and seams (usuario and casa are filled in here).
  AmbienteAtualizacao atualizacao;
  // The install itself: xoInstalarConferido.
  std::function<SaidaAjudante(const PedidoAtualizacao&, const AmbienteAtualizacao&, std::string&)>
      instalar = xoInstalarConferido;
};

// The installer's exit code; its lines written to ambiente.saida.
int xnExecutarInstalador(const std::vector<std::string>& argumentos,
                         const AmbienteInstalador& ambiente);

}  // namespace vantor
