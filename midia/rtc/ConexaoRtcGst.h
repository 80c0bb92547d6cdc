#pragma once

// The WebRTC peer connection over GStreamer's webrtcbin (libnice for ICE,
// DTLS-SRTP, SCTP data channels). One pipeline per connection: webrtcbin, an
// appsrc of application/x-rtp feeding the audio track with the packets the
// program builds, and an appsink per remote track handing RTP packets back.

#include "base/Relogio.h"
#include "midia/ConexaoRtc.h"

#include <memory>
#include <string>

namespace vantor {

// The factory of real connections. GStreamer is initialised on first use.
// The waits of a connection's close (the channels' confirmations, the last
// DTLS records leaving) are measured on `relogio`, which must outlive every
// connection.
std::shared_ptr<FabricaRtc> xoFabricaRtcGst(Relogio& relogio);

// The server addresses as webrtcbin takes them: "stun://host:port" and
// "turn://user:password@host:port" with user and password percent-encoded;
// an IPv6 host goes in brackets.
std::string xaUriStunGst(const EnderecoIce& endereco);
std::string xaUriTurnGst(const EnderecoIce& endereco);

}  // namespace vantor
