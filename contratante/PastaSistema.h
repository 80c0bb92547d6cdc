#pragma once

// The system folder of the maker's systems (the folder that holds nodra and
// pirel and/or ferlo): what counts as one, cutting a path back to it, a folder
// picked by the user, storing it in suporte.ini, and finding it when no valid
// one is stored (through the application server, running programs, shortcuts
// and the mounted disks and shares).

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>

#include "base/Configuracao.h"
#include "contratante/Plataforma.h"

namespace vantor::contratante {

// Progress of a long operation: a percentage and a text that may be empty.
using ProgressoContratante = std::function<void(int percentual, const std::string& texto)>;

struct PastaAchada {
  std::filesystem::path pasta;  // found folders end with "/"
  std::string origem;           // where it was found, shown to the user
};

inline constexpr const char* kChavePastaSistema = "pastaSistema";
inline constexpr const char* kChaveOrigemPastaSistema = "origemPastaSistema";
inline constexpr const char* kOrigemEscolhida = "escolhida pelo cliente";
inline constexpr const char* kOrigemQuorvaneLocal = "quorvane neste computador";

// The subfolder `nome` of the folder: the exact name when it is a folder, else
// the first entry whose name matches it ignoring ASCII case that is a folder
// (links to folders count); an empty path when there is none.
std::filesystem::path xoSubpasta(const std::filesystem::path& pasta, const std::string& nome);

// A path below the system folder, each component found as xoSubpasta finds
// it (exact name first, then ignoring ASCII case); the exact join when a
// component is not there.
std::filesystem::path xoCaminhoNoSistema(const std::filesystem::path& pasta,
                                         const std::string& relativo);

// Has a folder nodra and a folder pirel or ferlo.
bool xlPastaSistemaValida(const std::filesystem::path& pasta);

// The system folder a path lies in: the text up to and including the "/" in
// front of the first of /pirel/, /ferlo/, /nodra/, /quiso/, /melvo/ (found
// ignoring ASCII case); "" when the text holds none.
std::string xaRaizDoCaminho(const std::string& caminho);

// The system folder a folder picked by the user designates: itself when
// valid, its parent when it is pirel, ferlo or nodra of a valid folder, else
// an empty path.
std::filesystem::path xoPastaEscolhida(const std::filesystem::path& pasta);

// Stores the folder and then, when that worked, its origin.
bool xlGuardarPastaSistema(ConfiguracaoLocal& local, const PastaAchada& achada, std::string& erro);

// The stored folder while it is valid; else the discovery's result, stored.
// The output folder is set only on success and `erro` only on failure.
bool xlPastaSistema(PlataformaContratante& plataforma, ConfiguracaoLocal& local,
                    std::filesystem::path& pasta, const ProgressoContratante& progresso,
                    const std::atomic<bool>* cancelar, std::string& erro);

// Searches for the system folder; true with the first valid candidate. Logs
// every distinct candidate and stores an announcing server's address as
// ultimoIpQuorvane; does not store the folder.
bool xlDescobrirPastaSistema(PlataformaContratante& plataforma, ConfiguracaoLocal& local,
                             PastaAchada& achada, const std::atomic<bool>* cancelar);

}  // namespace vantor::contratante
