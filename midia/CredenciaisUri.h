#pragma once

// The user and password of a TURN server travel inside its URI
// ("turn://usuario:senha@host:porta", midia/rtc/ConexaoRtcGst.h), and the
// WebRTC library may repeat the URI in what it reports. Every text of the
// library passes here before it reaches the log.

#include <string>

namespace vantor {

// The text with the user part of every "turn:" or "turns:" URI (scheme in
// any case, with or without "//"; also written percent-encoded,
// "turn%3A%2F%2F") replaced by "[oculto]": what lies between the scheme and
// the last "@" (or "%40") before the next blank, control byte, quote or
// angle bracket. A URI without "@" stays as it is.
std::string xaOcultarCredenciaisUri(const std::string& texto);

}  // namespace vantor
