#pragma once

// A package as dpkg's database has it: installed, absent, or left halfway
// by an earlier run of dpkg that was interrupted (killed by a limit, a
// signal or a power cut). A package left halfway makes every later apt
// operation on the computer fail until it is repaired: the update's
// installer repairs it with the checked copy, or tells the administrator
// the exact command. Runs dpkg-query; blocks (worker).

#include <filesystem>
#include <string>

namespace vantor {

struct EstadoPacoteDpkg {
  std::string
      versao;  // the version dpkg lists (for a package halfway: the one it had or was getting)
  std::string estado;  // dpkg's word: "installed", "half-installed", "unpacked", "not-installed"…
  bool reinstalar = false;  // dpkg's "reinstreq": it must be installed again before anything else

  // Installed and configured, nothing pending.
  bool xlInstalado() const { return estado == "installed" && !reinstalar; }
  // Somewhere between absent and installed: an interrupted run left it.
  bool xlPelaMetade() const;
  // What the administrator runs to give the package system back, for a
  // package halfway; empty otherwise.
  std::string xaComandoConserto(const std::string& nome) const;
};

// The state of `nome` in dpkg's database `pastaDpkg`; estado "not-installed"
// when dpkg knows no such package or cannot be asked.
EstadoPacoteDpkg xoEstadoPacoteDpkg(const std::string& nome,
                                    const std::filesystem::path& pastaDpkg);

}  // namespace vantor
