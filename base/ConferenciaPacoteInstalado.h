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

// Every file of the package `pacote` as installed under `raiz` ("/"): the
// list dpkg keeps for it (info/<name>.list) holds the package's paths, no
// more and no fewer, and each is of the kind, mode and content the package
// gives it. The package's data is extracted into `pastaTrabalho`, an empty
// folder no one else can write. The package has no conffiles (a changed
// conffile is a difference). False with the first difference in erro.
bool xlArquivosInstaladosConferem(const std::filesystem::path& pacote,
                                  const std::filesystem::path& pastaDpkg,
                                  const std::filesystem::path& raiz,
                                  const std::filesystem::path& pastaTrabalho, std::string& erro);

}  // namespace vantor
