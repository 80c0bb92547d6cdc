#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vantor {

// What the running system is. The numbers are the kernel release's first
// three (6.1.0 for "6.1.0-18-amd64"), 0 when they cannot be read.
struct VersaoSistema {
  std::uint32_t versaoMaior = 0;
  std::uint32_t versaoMenor = 0;
  std::uint32_t build = 0;
  bool windows64 = false;  // the system (kernel architecture) is 64-bit
  std::string
      texto;  // never empty, e.g. "Debian GNU/Linux 12 (bookworm) (kernel 6.1.0-18-amd64, 64 bits)"
};

// The host name; "" when it cannot be read.
std::string xaNomeComputador();
VersaoSistema xoVersaoSistema();
// Builds the record from the text of os-release, the kernel release and the
// machine name (as uname gives them); pure, for xoVersaoSistema.
VersaoSistema xoVersaoSistemaDe(const std::string& osRelease, const std::string& versaoKernel,
                                const std::string& maquina);
// Running as root.
bool xlExecutandoComoAdministrador();
// The running executable's path (/proc/self/exe); empty when unreadable.
std::filesystem::path xoExecutavelAtual();
std::int64_t xnPidAtual();

// A program and its arguments as the argument vector of a new process: the
// program's path first, then every argument as it stands. Nothing is parsed
// by a shell, so no quoting is needed or applied.
struct LinhaComando {
  std::vector<std::string> argumentos;
  // Pointers into argumentos, ending with a null one, for posix_spawn/execv;
  // valid while argumentos is not changed.
  std::vector<char*> xoArgv();
};
// False with erro when the program is empty or a text holds a NUL byte (it
// could not reach the new process whole).
bool xlMontarLinhaComando(const std::string& programa, const std::vector<std::string>& argumentos,
                          LinhaComando& linha, std::string& erro);

// The user's base folders of the XDG base-directory convention.
enum class PastaXdg { Configuracao, Dados, Cache };

// $XDG_CONFIG_HOME, $XDG_DATA_HOME or $XDG_CACHE_HOME when set to an absolute
// path, else ~/.config, ~/.local/share or ~/.cache (home from $HOME, else the
// account). Empty with erro when no home can be found; never a relative path.
std::filesystem::path xoPastaXdg(PastaXdg tipo, std::string& erro);
// The base folder joined with the application identifier. Creates nothing; a
// path that exists must be a real folder (not a link) of the current user
// that neither group nor others may write, otherwise the result is empty
// with erro.
std::filesystem::path xoPastaAppXdg(PastaXdg tipo, std::string& erro);

// The home folder the system's user database gives this process's user
// (getpwuid of the real uid), never $HOME: the folder a program running as
// root finds for that user. Empty when there is none.
std::filesystem::path xoPastaPessoalDaConta();

// suporte.ini and the logs: <XDG config>/SuporteVantor.
std::filesystem::path xoPastaDadosApp(std::string& erro);
// Work files (backups can be gigabytes, so disk-backed): <XDG cache>/SuporteVantor.
std::filesystem::path xoPastaTemporariaApp(std::string& erro);

}  // namespace vantor
