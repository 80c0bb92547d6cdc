#pragma once

// apt-get and dpkg as the update's installer runs them: while another
// program holds the package system (unattended-upgrades, PackageKit, an
// administrator's apt), the install waits for it, up to
// kSegundosEsperaSistemaPacotes, instead of failing at once with apt's
// English lock lines. apt waits by itself (its DPkg::Lock::Timeout, which
// the installer sets); dpkg has no such wait, so a run that gave up for the
// lock is started again every 2 s of `relogio` until then. The program is
// never cut short (dpkg killed halfway leaves the package half-installed).

#include <filesystem>
#include <string>
#include <vector>

#include "base/Relogio.h"

namespace vantor {

// True when `programa` ended with 0. Otherwise false with erro (its name and
// error lines, pacote/SaidaApt.h) and `ocupado` true when it still gave up
// for the lock once the wait was over.
bool xlRodarSistemaPacotes(const std::filesystem::path& programa,
                           const std::vector<std::string>& argumentos, Relogio& relogio,
                           std::string& erro, bool& ocupado);

}  // namespace vantor
