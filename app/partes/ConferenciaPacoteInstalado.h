#pragma once

// After the package service said it installed a package: whether what dpkg
// now has installed is the checked package. The service opens the package by
// a path in the user's folder, which another process of the user can change
// between the check and the install (PackageKit 1.2 and 1.3 take paths, and
// apt resolves them with realpath), so the installed package is compared with
// the checked bytes (CopiaLacrada): its name and version installed, and its
// control files that dpkg keeps (md5sums of every file, conffiles, maintainer
// scripts) byte for byte. Runs dpkg-deb and dpkg-query; blocks (worker).

#include <filesystem>
#include <string>

namespace vantor {

// `pacote`: the checked .deb (its sealed copy); `pastaDpkg`: dpkg's
// database ("/var/lib/dpkg"). False with the difference in erro.
bool xlPacoteInstaladoConfere(const std::filesystem::path& pacote,
                              const std::filesystem::path& pastaDpkg, std::string& erro);

}  // namespace vantor
