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
#include "base/Relogio.h"
#include "midia/linux/SequenciaGlib.h"

namespace vantor {

// The calls and the signals go through `sequencia`; every time limit (a
// method's answer, the end after a cancellation) is measured on `relogio`,
// which must outlive the installer. `enderecoBarramento`: the system bus's
// address; empty for this machine's own (DBUS_SYSTEM_BUS_ADDRESS, else the
// standard socket).
std::unique_ptr<InstaladorPacotes> xoInstaladorPackageKit(std::shared_ptr<SequenciaGlib> sequencia,
                                                          Relogio& relogio,
                                                          const std::string& enderecoBarramento = "");

}  // namespace vantor
