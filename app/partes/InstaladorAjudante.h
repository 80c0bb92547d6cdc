#pragma once

// InstaladorPacotes by the package's own update installer
// (base/AjudanteAtualizacao.h), started through pkexec: polkit asks the
// administrator once, under the package's own action, and the installer
// checks and installs as root a copy no user can change. It is given only
// the package's version, SHA-256 and size (the question shows them); it
// reads the package by that version from the user's package folder
// (kPastaPacotesNaCasa). The program waits for as long as root installs.
// pkexec's answers are told apart by its code and words: the question
// dismissed or not authorised (recusado), nobody to ask it
// (semAutenticador), pkexec's own refusal of the request or its end by a
// signal (falhou, said as such); the installer's codes by their meaning,
// its last line being the reason, the lines before it written to the log.
// Whatever text is quoted is shown with its control characters escaped.
// Where the outcome is not known (the wait was cancelled, a signal ended
// pkexec or the installer, an unknown code), the version dpkg has installed
// decides: the one asked for is instalado.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/partes/InstaladorPacotes.h"
#include "base/AjudanteAtualizacao.h"

namespace vantor {

// `elevador` and `ajudante` are the machine's, `versaoInstalada` the
// version of suporte-vantor dpkg has installed and configured (empty: none);
// tests give stand-ins.
std::unique_ptr<InstaladorPacotes> xoInstaladorAjudante(
    const std::filesystem::path& elevador = "/usr/bin/pkexec",
    const std::filesystem::path& ajudante = kAjudanteAtualizacao,
    std::function<std::string()> versaoInstalada = {});

}  // namespace vantor
