#pragma once

// Entry points of the customer's-systems services for the rest of the program.
// They run on the caller's thread and reach the machine through the platform
// their caller passes, which must outlive the call (null: they fail with
// contratante::kSemPlataforma).

#include <atomic>
#include <functional>
#include <string>

#include "backup/ColetaBackup.h"
#include "base/Configuracao.h"
#include "base/SituacaoItem.h"
#include "contratante/AcoesContratante.h"
#include "contratante/Plataforma.h"

namespace vantor {

// Display name of an updatable component (Pirel, Ferlo, Quiso, Nodra); any
// other text comes back unchanged.
std::string xaNomeComponenteVersao(const std::string& componente);

// Runs the action of the table with that id on the calling worker; the
// cancellation flag (may be null) goes to the operations that take one.
ResultadoAcaoContratante xoExecutarAcaoContratante(contratante::PlataformaContratante* plataforma,
                                                   const std::string& id,
                                                   const std::string& sistema,
                                                   const std::string& parametro,
                                                   ConfiguracaoLocal& local,
                                                   const std::atomic<bool>* cancelar);

// Fills `coleta` with the files of a backup of the system (pirel, ferlo) with
// the modality "madrugada", "agora" or "img". Progress reports (may be empty)
// stay between 2 and 4. On false `erro` holds one sentence for the user and
// `coleta` may hold a part, to be dropped. For "agora" the record's
// conferirNoFim keeps references to `local` and `cancelar`: both must outlive
// the record (or the check's call), and so must the platform.
bool xlColetarBackupContratante(contratante::PlataformaContratante* plataforma,
                                const std::string& sistema, const std::string& modalidade,
                                ConfiguracaoLocal& local, ColetaBackup& coleta,
                                const std::function<void(int, const std::string&)>& progresso,
                                const std::atomic<bool>* cancelar, std::string& erro);

// One diagnosis line: whether the system folder is found and which night
// backup a "madrugada" request would send. FALHA only when there is no folder.
SituacaoItem xoConferirBackupContratante(contratante::PlataformaContratante* plataforma,
                                         const std::string& sistema, ConfiguracaoLocal& local,
                                         const std::atomic<bool>* cancelar, std::string& linha);

}  // namespace vantor
