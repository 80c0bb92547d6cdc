#pragma once

#include <string>
#include <string_view>

#include "base/Catalogo.h"
#include "servidor/RegistrosServidor.h"

namespace vantor {

// Every text the server sends over the WebSocket goes through here before any
// part of it is used: size, strict JSON, type, exact keys and every value are
// checked, and a message with one bad value is refused whole. Never throws for
// bad input. Backup systems and modalities must be the catalogue's.
ResultadoValidacao xoValidarMensagemServidor(const std::string& texto, const Catalogo& catalogo);

// The wire name ("tipo") of a message type; empty for a code that is none.
std::string_view xaNomeTipoMensagem(TipoMensagem tipo);

}  // namespace vantor
