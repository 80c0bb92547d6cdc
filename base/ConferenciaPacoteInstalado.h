#pragma once

// Whether what dpkg has installed is a checked package: run by the
// package's installer as root against its own copy of the package, and by
// the program against its sealed copy (CopiaLacrada) once the installer said
// it installed it. Its name and version installed, the control files dpkg
// keeps (md5sums of every file, conffiles, maintainer scripts) byte for
// byte, and every installed file. Runs dpkg-deb and dpkg-query; blocks
// (worker).

#include <filesystem>
#include <string>
#include <vector>

namespace vantor {

// The control fields of the package file `pacote` named in `nomes`, in that
// order (dpkg-deb --show); empty with erro when it cannot be read or the
// first field is empty.
std::vector<std::string> xoCamposPacote(const std::filesystem::path& pacote,
                                        const std::vector<std::string>& nomes,
                                        std::string& erro);

// The version of the package `nome` installed in dpkg's database
// `pastaDpkg`; empty when it is not installed.
std::string xaVersaoInstalada(const std::string& nome, const std::filesystem::path& pastaDpkg);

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
