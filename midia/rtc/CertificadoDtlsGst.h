#pragma once

// Inside vantor_midia_rtc only: our DTLS certificate in the DTLS decoders
// webrtcbin makes.
//
// Each connection has a certificate of its own (xaCertificadoDtlsPem):
// webrtcbin's is RSA, and peers that offer only ECDHE-ECDSA suites (aiortc
// 1.10 and later among them) then find no cipher in common. The decoder
// (factory dtlssrtpdec) makes its DTLS connection from the certificate it
// holds and starts listening for the peer's certificate as it goes from NULL
// to READY; a certificate given after that makes a new connection that
// nothing listens on, and every peer certificate is then refused
// ("certificate verify failed"). So it is given only while the decoder is
// still NULL, under its state lock, which a state change takes too.

#include <gst/gst.h>

#include <string>

namespace vantor::rtcgst {

enum class EntregaCertificado {
  naoSeAplica,  // not a DTLS decoder
  entregue,     // given now: the decoder had not started
  jaEntregue,   // given before (or found too late before)
  tarde,        // the decoder had started: not given, the peer would be refused
};

EntregaCertificado xoDarCertificadoDtls(GstElement* elemento, const std::string& pem);

}  // namespace vantor::rtcgst
