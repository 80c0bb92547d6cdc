#pragma once

// Upkeep of the maker's systems: sizes as text, deleting files, the temporary
// report folders, and desktop shortcuts to the systems' programs.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "contratante/Plataforma.h"

namespace vantor::contratante {

// Steps of 1024 with one decimal and a decimal comma ("1,5 MB"); "N bytes"
// below 1024; TB is the largest unit.
std::string xaTamanhoTexto(unsigned long long bytes);

// Adds the owner's write permission and removes the file; false when it was
// not removed (a missing one included).
bool xlApagarArquivo(const std::filesystem::path& arquivo);

// Removes each file that no other program holds open (see
// PlataformaContratante::xoArquivosEmUso); returns how many were removed,
// `falhas` how many were not (open or missing ones included).
unsigned int xnApagarArquivos(PlataformaContratante& plataforma,
                              const std::vector<std::filesystem::path>& arquivos,
                              unsigned int& falhas);

// ---- Temporary reports ----

inline constexpr int kDiasTemporarios = 7;

// pirel/lst/adm or ferlo/lst below the folder; empty for another system.
std::filesystem::path xoPastaTemporarios(const std::filesystem::path& pasta,
                                         const std::string& sistema);

struct ListaTemporarios {
  std::filesystem::path pasta;
  bool existe = false;
  std::vector<std::filesystem::path> arquivos;  // old enough to delete, walk order
  std::uint64_t tamanhoTotal = 0;
  std::uint32_t recentes = 0;  // regular files that stay
};

// Files last written at or before agora − dias days (links are never
// followed); at most 200,000 entries are visited.
ListaTemporarios xoListarTemporarios(const std::filesystem::path& pasta, const std::string& sistema,
                                     int dias, std::int64_t agora);

// ---- Desktop shortcuts ----

// The programs of the system's folder (regular files with an execute bit,
// names without "_old"), sorted ignoring ASCII case, into `nomes`; the path
// of <sistema>Qbdz64 (64-bit) or <sistema>Qbdz2 when it is among them.
std::filesystem::path xoExecutavelSistema(const std::filesystem::path& pasta,
                                          const std::string& sistema, bool sistema64,
                                          std::vector<std::string>& nomes);

// <desktop>/<nome>.desktop; empty when the desktop folder is unknown.
std::filesystem::path xoCaminhoAtalho(PlataformaContratante& plataforma, const std::string& nome);

// Writes (or replaces) the shortcut to the program, executable so the desktop
// trusts it.
bool xlCriarAtalho(PlataformaContratante& plataforma, const std::filesystem::path& executavel,
                   const std::string& nome, std::string& erro);

}  // namespace vantor::contratante
