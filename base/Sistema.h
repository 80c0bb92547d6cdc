#pragma once

#include <filesystem>
#include <string>

namespace vantor {

// The user's base folders of the XDG base-directory convention.
enum class PastaXdg { Configuracao, Dados, Cache };

// $XDG_CONFIG_HOME, $XDG_DATA_HOME or $XDG_CACHE_HOME when set to an absolute
// path, else ~/.config, ~/.local/share or ~/.cache (home from $HOME, else the
// account). Empty with erro when no home can be found; never a relative path.
std::filesystem::path xoPastaXdg(PastaXdg tipo, std::string& erro);
// The base folder joined with the application identifier. Creates nothing; a
// path that exists must be a real folder (not a link) of the current user,
// otherwise the result is empty with erro.
std::filesystem::path xoPastaAppXdg(PastaXdg tipo, std::string& erro);

// suporte.ini and the logs: <XDG config>/SuporteVantor.
std::filesystem::path xoPastaDadosApp(std::string& erro);
// Work files (backups can be gigabytes, so disk-backed): <XDG cache>/SuporteVantor.
std::filesystem::path xoPastaTemporariaApp(std::string& erro);

}  // namespace vantor
