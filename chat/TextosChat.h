#pragma once

// The small texts shown for chat data. Pure functions.

#include <cstdint>
#include <string>

#include "base/DataIso.h"
#include "base/RegistrosChat.h"

namespace vantor {

// "0 bytes", "1 byte", "512 bytes", "2 KB", "1,5 MB", "3,0 GB".
std::string xaTamanhoLegivel(int64_t bytes);

// "hh:mm" of an item's time: in the computer's local time when the time
// carries a zone, else as received.
std::string xaHoraChat(const DataIso& data);

// "Anexo: nome (tamanho)" and, for an image with both sides known,
// " — imagem LxA".
std::string xaDescricaoAnexo(const AnexoChat& anexo);

// "png", "jpg", "gif" or "webp" from the first bytes; empty for anything else.
std::string xaTipoImagemPorConteudo(const std::string& bytes);

// "print-AAAAMMDD-hhmmss.png" for a pasted screenshot (local time).
std::string xaNomePrint(int ano, int mes, int dia, int hora, int minuto, int segundo);

// The next chat text size (TamanhosFonteChat) in the direction's sign (0
// keeps it), clamped to the table; a size off the table counts as 100.
int xnProximoTamanhoFonteChat(int atual, int direcao);

}  // namespace vantor
