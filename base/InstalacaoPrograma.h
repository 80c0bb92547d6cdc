#pragma once

// How this program is installed. A packaged install (the executable is a
// file of a dpkg package) belongs to the package manager: the system's
// updater replaces it, never the program itself, and the package brings the
// menu entry and the icon. Anything else is a user install. Also the path
// that starts the program again, which a package upgrade made while it runs
// must not spoil.

#include <filesystem>
#include <string>

namespace vantor {

// Whether a package list in `pastaInfo` (dpkg's "<pacote>.list" or
// "<pacote>:<arquitetura>.list", one installed path per line) names `executavel` (an absolute
// path), itself or through links of its folders (with /usr merged, a list's
// "/bin/x" is "/usr/bin/x"). A folder or list that cannot be read names
// nothing.
bool xlArquivoDePacote(const std::filesystem::path& executavel,
                       const std::filesystem::path& pastaInfo);

// The running program is a packaged install: the path that starts it
// (xoExecutavelParaIniciar) is root's and xlArquivoDePacote in the factory's
// dpkg folder. Looked up once per process (the lists are read once, the
// program's own package's first); any thread.
bool xlInstaladoPorPacote();

// The path that starts a program like the one running. `ligacao` is what
// /proc/self/exe reads; `atual` a path that reaches the running file (/proc/
// self/exe itself). When `ligacao` is the running file, that path. When the
// file was replaced or removed (a package upgrade, for one) the kernel has
// added " (deleted)": the path without it, when a regular file that may be
// executed is there. Otherwise empty with erro.
std::filesystem::path xoCaminhoParaIniciar(const std::string& ligacao,
                                           const std::filesystem::path& atual, std::string& erro);
// The same for this process.
std::filesystem::path xoExecutavelParaIniciar(std::string& erro);

}  // namespace vantor
