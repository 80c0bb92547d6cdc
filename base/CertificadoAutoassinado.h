#pragma once

#include <string>

namespace vantor {

// A new self-signed certificate for one DTLS connection: an ECDSA P-256 key
// (the key WebRTC peers expect: some offer only ECDHE-ECDSA cipher suites),
// SHA-256 signature, valid from a day before now for 30 days. Returns the
// certificate followed by its private key, both in PEM; empty with `erro`
// when OpenSSL fails. Nothing is written to a file.
std::string xaCertificadoDtlsPem(std::string& erro);

// The SHA-256 fingerprint of the first certificate in `pem`, as SDP writes it
// after "a=fingerprint:sha-256 " (32 upper-case hexadecimal pairs joined by
// ':'); empty when the text holds no certificate.
std::string xaImpressaoDigitalSha256(const std::string& pem);

}  // namespace vantor
