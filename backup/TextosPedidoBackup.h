#pragma once

// Texts of the backup-request window, shared with the main window's log line.

#include <cstdint>
#include <string>

#include "base/Catalogo.h"
#include "servidor/RegistrosServidor.h"

namespace vantor {

// The system's display name, with ": " and the modality's label when a
// modality is given (the catalogue's names; its ids when it lacks them).
std::string xaNomeItemBackup(const ItemPedidoBackup& item, const Catalogo& catalogo);

// The deadline line: "Responda até HH:MM." above 3600 s, otherwise the
// countdown "Responda em M:SS." (a negative number of seconds counts as 0).
std::string xaTextoPrazoBackup(std::int64_t segundos, const std::string& horaLimite);

// The seconds shown for the milliseconds left: the ceiling while time is
// left, 0 from the deadline on.
std::int64_t xnSegundosMostrados(std::int64_t restanteMs);

}  // namespace vantor
