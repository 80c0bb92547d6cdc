#pragma once

// InstaladorPacotes by PackageKit on the system bus (GIO): CreateTransaction,
// then on the transaction SetHints and InstallFiles, waiting for its Finished
// signal. A simulation (no polkit question) tells whether the file is taken
// as trusted; then one install, for which polkit asks the administrator
// once. "not-authorized" is a refusal, or semAutenticador when polkit
// needed a password and this session has no authentication agent.

#include <memory>
#include <string>

#include "app/partes/InstaladorPacotes.h"

namespace vantor {

// `enderecoBarramento`: the system bus's address; empty for this machine's
// own (DBUS_SYSTEM_BUS_ADDRESS, else the standard socket).
std::unique_ptr<InstaladorPacotes> xoInstaladorPackageKit(const std::string& enderecoBarramento = "");

}  // namespace vantor
