#pragma once

// InstaladorPacotes by PackageKit on the system bus (GIO): CreateTransaction,
// then on the transaction SetHints and InstallFiles (only trusted: the file
// was checked by size and SHA-256 against what the support server published),
// waiting for its Finished signal. polkit asks the administrator for the
// transaction; a refusal comes back as the error "not-authorized".

#include <memory>
#include <string>

#include "app/partes/InstaladorPacotes.h"

namespace vantor {

// `enderecoBarramento`: the system bus's address; empty for this machine's
// own (DBUS_SYSTEM_BUS_ADDRESS, else the standard socket).
std::unique_ptr<InstaladorPacotes> xoInstaladorPackageKit(const std::string& enderecoBarramento = "");

}  // namespace vantor
