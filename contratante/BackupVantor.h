#pragma once

// The backups of the maker's systems: the night backups that the application
// server writes below melvo (names, dates) and the collection of the files of
// a backup with a modality ("madrugada", "agora", "img") for the backup engine.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "backup/ColetaBackup.h"
#include "base/Catalogo.h"
#include "contratante/Plataforma.h"

namespace vantor::contratante {

// ---- Night backups: melvo/YYYY/MM/<prefix>_<YYYYMMDD>.zip ----

// pirel: pirel_arq, pirel_tov, nodra_arq; ferlo: ferlo_arq, ferlo_fmt,
// nodra_arq; none for any other id. The first is the system's main zip.
std::vector<std::string> xoPrefixosMadrugada(const std::string& sistema);

// Whether the file name is a night-backup zip of the system (compared with
// ASCII letters lowered); on true `prefixo` and `data` (YYYYMMDD) are set.
bool xlNomeMadrugada(const std::string& nomeArquivo, const std::string& sistema,
                     std::string& prefixo, std::string& data);

// Not empty and only ASCII digits.
bool xlSoDigitos(const std::string& texto);
// DD/MM/YYYY of YYYYMMDD.
std::string xaDataBr(const std::string& data);
// The date YYYYMMDD at 12:00 local time, in seconds since 1970; -1 for a day
// that does not exist.
std::int64_t xnData(const std::string& data);
// The local date of the time (0: now) at 12:00 local time.
std::int64_t xnMeioDia(std::int64_t referencia);

// The zip opens and has a first entry (only its directory is read).
bool xlZipIntegro(const std::filesystem::path& zip, std::string& erro);

struct ResultadoMadrugada {
  bool ok = false;
  std::string resumo;
  std::string detalhe;
};

// The night-backup report: per system the last set, its age, missing or
// damaged zips, and the free space of the disk. `referencia` is "now" (0: the
// clock); the space comes from the platform.
ResultadoMadrugada xoConferirMadrugada(PlataformaContratante& plataforma, const Catalogo& catalogo,
                                       const std::filesystem::path& pasta, std::int64_t referencia);

// ---- Collections ----

// The newest night backup of the system below melvo; `referencia` is the time
// "today" is taken from (0: now).
bool xlColetarMadrugada(const Catalogo& catalogo, const std::filesystem::path& pasta,
                        const std::string& sistema, ColetaBackup& coleta, std::int64_t referencia,
                        std::string& erro);

struct PastaDados {
  const char* pasta;  // relative to the system folder, "/" separators
  bool recursiva;
};
std::vector<PastaDados> xoPastasDados(const std::string& sistema);

// The system's data files; refused while `ondeServidor` (may be empty) names
// a running application server. Leaves a check of its own in conferirNoFim.
bool xlColetarAgora(const Catalogo& catalogo, const std::filesystem::path& pasta,
                    const std::string& sistema, const std::function<std::string()>& ondeServidor,
                    ColetaBackup& coleta, const std::atomic<bool>* cancelar, std::string& erro);
// The system's image folder, "<sistema>/img".
bool xlColetarImagens(const Catalogo& catalogo, const std::filesystem::path& pasta,
                      const std::string& sistema, ColetaBackup& coleta,
                      const std::atomic<bool>* cancelar, std::string& erro);

inline constexpr std::size_t kMaximoItensColeta = 500000;
inline constexpr std::size_t kMaximoEntradasMelvo = 200000;

}  // namespace vantor::contratante
