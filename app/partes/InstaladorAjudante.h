#pragma once

// InstaladorPacotes by the package's own update installer
// (base/AjudanteAtualizacao.h), started through pkexec: polkit asks the
// administrator once, under the package's own action, and the installer
// checks and installs as root a copy no user can change. pkexec's answers
// are told apart by its code and words: the question dismissed or refused
// (recusado), nobody to ask it (semAutenticador); the installer's codes by
// their meaning, its last line being the reason.

#include <filesystem>
#include <memory>

#include "app/partes/InstaladorPacotes.h"
#include "base/AjudanteAtualizacao.h"

namespace vantor {

// `elevador` and `ajudante` are the machine's (tests give stand-ins).
std::unique_ptr<InstaladorPacotes> xoInstaladorAjudante(
    const std::filesystem::path& elevador = "/usr/bin/pkexec",
    const std::filesystem::path& ajudante = kAjudanteAtualizacao);

}  // namespace vantor
