#pragma once

// Small SDP and ICE-candidate helpers of the WebRTC adaptor, free of any
// library: the adaptor reads mids out of its own offer, fixes the audio
// media description the way the program declares it, and checks remote
// candidates before the library sees them.

#include "midia/ConexaoRtc.h"

#include <string>
#include <vector>

namespace vantor {

// The mid of every media section, in m-line order ("" for a section without
// a=mid).
std::vector<std::string> xoMidsSdp(const std::string& sdp);

// The offer with its first audio section described as `opcoes` says: the
// mid (also in the BUNDLE group), the fmtp of the payload type, and exactly
// one SSRC with its cname and msid lines plus the a=msid line. Other sections
// stay as they are. Empty when the offer has no audio section.
std::string xaAjustarAudioSdp(const std::string& sdp, const OpcoesAudioRtc& opcoes);

// The offer with every a=fingerprint line replaced by one SHA-256 line of
// `impressao` ("AA:BB:…", the certificate the DTLS connection uses), at the
// place of the first one of each section. The line ends stay CRLF.
std::string xaTrocarImpressaoDigitalSdp(const std::string& sdp, const std::string& impressao);

// A remote ICE candidate, "a=" already removed: "candidate:" foundation,
// component 1..256, transport, priority, address, port 0..65535, "typ" and
// host/srflx/prflx/relay, then attribute pairs. False with `erro` otherwise.
bool xlCandidatoRtcValido(const std::string& candidato, std::string& erro);

}  // namespace vantor
