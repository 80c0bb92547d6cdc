#pragma once

// The install runs outside anything the caller owns. pkexec starts the
// installer in the caller's control group, and on a systemd desktop that
// group is the user's own (systemd delegates the user's session and app
// groups to them): writing its cgroup.kill while dpkg writes a file leaves
// the package half-installed and apt refusing everything, and its
// cgroup.freeze holds dpkg's lock for as long as the user likes. So:
//
// - where systemd is the service manager (/run/systemd/system is a folder,
//   as sd_booted(3) tests, and systemd-run is installed), the installer
//   starts itself again as a transient service of the system manager
//   (xoComandoUnidade) and only waits for it: the service starts as every
//   system service does (the system's limits, priority, I/O class, CPUs,
//   no terminal, its own control group under system.slice), and ending or
//   freezing the caller's group ends or stops only the waiting;
// - elsewhere (a system without systemd), where cgroup v2 is mounted at
//   /sys/fs/cgroup and root may write it, the installer moves itself into a
//   control group of root's, kGrupoProprio under the hierarchy's root, made
//   when missing, before it starts apt (xlEntrarGrupoProprio); what it then
//   starts is born there;
// - where neither can be done (cgroup v1 only, a read-only hierarchy), the
//   install runs where pkexec started it and the installer says so in its
//   output, which the program writes to its log.

#include <filesystem>
#include <string>
#include <vector>

namespace vantor {

inline constexpr char kGrupoProprio[] = "suporte-vantor-atualizacao";
inline constexpr char kSystemdRun[] = "/usr/bin/systemd-run";
// What the installer started as a service finds in its environment: who
// asked (the PKEXEC_UID of the installer that started it).
inline constexpr char kVariavelUsuarioUnidade[] = "SUPORTE_ATUALIZACAO_UID";
// …and the unit's name, which it says it runs in (a note for the log).
inline constexpr char kVariavelNomeUnidade[] = "SUPORTE_ATUALIZACAO_UNIDADE";

// systemd is the service manager under `raiz` and systemd-run is there.
bool xlSystemdPresente(const std::filesystem::path& raiz = "/");

// The command line (systemd-run's arguments) that runs the installer
// `ajudante` with `argumentos` as the transient service `unidade` of the
// system manager, for the user `uid`: it waits for the service and ends
// with its exit code, the service's output its own, the unit collected
// whatever the outcome.
std::vector<std::string> xoComandoUnidade(const std::string& unidade, const std::string& uid,
                                          const std::string& ajudante,
                                          const std::vector<std::string>& argumentos);

// Moves this process into a fresh control group `nome` of the cgroup v2
// hierarchy mounted at `montagem`, root's: made anew, so that nothing an
// earlier group of that name had (a freeze, a limit, a setting) holds the
// install. An existing one that is empty (an earlier install's) is removed
// and made again; one that still has processes or groups in it is left
// alone, and the install gets a group of its own, `nome`-<pid>. True, with
// the group's path as the hierarchy names it in `grupo`; false with erro
// when there is no cgroup v2 there, root may not write it, or the folder is
// not root's.
bool xlEntrarGrupoProprio(const std::filesystem::path& montagem, std::string& grupo,
                          std::string& erro, const std::string& nome = kGrupoProprio);

}  // namespace vantor
