#pragma once

#include "base/ServidorIce.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vantor {

enum TransporteIce : int {
  kTransporteUdp = 0,
  kTransporteTcp = 1,
  kTransporteTls = 2,
};

// One parsed STUN or TURN URL.
struct EnderecoIce {
  bool turn = false;  // "turn:" or "turns:"
  int transporte = kTransporteUdp;
  std::string host;  // an IPv6 literal without its brackets
  uint16_t porta = 3478;
  std::string usuario;     // TURN only
  std::string credencial;  // TURN only
};

// The ICE part of a peer connection's configuration, independent of the
// WebRTC library: at most one STUN server and the TURN servers over UDP with
// their credentials, in the order of the server's list (a STUN entry derived
// from a TURN server comes first). Every other setting is the library's own
// default.
struct ConfiguracaoRtc {
  std::vector<EnderecoIce> servidoresIce;
};

// "stun:", "turn:" or "turns:" + host (name, IPv4 or [IPv6]) + optional
// ":port" + for TURN an optional "?transport=udp" or "?transport=tcp".
bool xlInterpretarUrlIce(const std::string& url, EnderecoIce& out);

// Every URL of every server, in order; TURN entries take their server's
// credentials. Refused URLs, and TURN URLs of a server without credentials,
// are counted in *invalidas (when not null).
std::vector<EnderecoIce> xoConverterServidoresIce(const std::vector<ServidorIce>& servidores,
                                                  int* invalidas);

// The first STUN server and every TURN server over UDP (TURN over TCP or TLS
// is not supported and is skipped); without a STUN server, the first TURN
// server's address also serves as STUN. `resumo` gets the one-line summary
// for the log, such as "2 TURN/UDP + STUN; 1 url(s) inválida(s)".
ConfiguracaoRtc xoConfiguracaoRtc(const std::vector<ServidorIce>& servidores, std::string& resumo);

}  // namespace vantor
