/*
 * Checks the text edits made to a session description: xaAjustarAudioSdp rewrites the audio
 * section, xaTrocarImpressaoDigitalSdp swaps certificate fingerprints, and xoMidsSdp lists section
 * names in media-line order. The tests pass in whole descriptions and look at the returned text.
 */
#include "midia/SdpRtc.h"

#include <gtest/gtest.h>

namespace vantor {
namespace {

// The shape of an offer as webrtcbin writes it, with its own audio mid and
// an SSRC line the program replaces.
const char* kOferta =
    "v=0\r\n"
    "o=- 1 0 IN IP4 0.0.0.0\r\n"
    "s=-\r\n"
    "t=0 0\r\n"
    "a=group:BUNDLE audio0 application1\r\n"
    "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\n"
    "c=IN IP4 0.0.0.0\r\n"
    "a=mid:audio0\r\n"
    "a=sendrecv\r\n"
    "a=rtpmap:111 OPUS/48000/2\r\n"
    "a=fmtp:111 minptime=10;useinbandfec=1;sprop-maxcapturerate=48000\r\n"
    "a=ssrc:42 cname:outro\r\n"
    "m=application 9 UDP/DTLS/SCTP webrtc-datachannel\r\n"
    "a=mid:application1\r\n"
    "a=sctp-port:5000\r\n";

TEST(SdpRtc, AudioSectionGetsTheDeclaredDescriptionAndTheRestStays) {
  OpcoesAudioRtc opcoes;
  opcoes.ssrc = 3;
  const std::string sdp = xaAjustarAudioSdp(kOferta, opcoes);
  // The group refers to sections by mid, so it has to be renamed together with the section or it
  // would name one that does not exist.
  EXPECT_NE(sdp.find("a=group:BUNDLE voz application1\r\n"), std::string::npos) << sdp;
  // Matching both lines as one string also shows that the offer's c= line no longer stands between
  // them.
  EXPECT_NE(sdp.find("m=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=mid:voz\r\n"), std::string::npos) << sdp;
  EXPECT_NE(sdp.find("a=msid:suporte voz-cliente\r\n"), std::string::npos);
  EXPECT_NE(sdp.find("a=fmtp:111 minptime=10;useinbandfec=1\r\n"), std::string::npos);
  EXPECT_NE(sdp.find("a=ssrc:3 cname:suporte-voz\r\na=ssrc:3 msid:suporte voz-cliente\r\n"),
            std::string::npos);
  // Searching for the bare name catches a leftover in the group line as well as in a=mid.
  EXPECT_EQ(sdp.find("audio0"), std::string::npos);
  EXPECT_EQ(sdp.find("a=ssrc:42"), std::string::npos);
  EXPECT_EQ(sdp.find("sprop-maxcapturerate"), std::string::npos);
  EXPECT_NE(sdp.find("a=rtpmap:111 OPUS/48000/2\r\n"), std::string::npos);
  EXPECT_EQ(xoMidsSdp(sdp), (std::vector<std::string>{"voz", "application1"}));

  // Without an audio section there is nothing to adjust.
  EXPECT_EQ(
      xaAjustarAudioSdp("v=0\r\nm=application 9 UDP/DTLS/SCTP webrtc-datachannel\r\n", opcoes), "");
}

// Our DTLS certificate's fingerprint replaces whatever the library wrote,
// once per section (a peer checks the certificate against it), and nothing
// else moves.
TEST(SdpRtc, ImpressaoDigitalTrocadaUmaVezPorSecao) {
  // Covers a session-level sha-1 line, a section with two fingerprints that must become one, and a
  // section with bare LF endings, which comes out with CRLF.
  const std::string sdp =
      "v=0\r\n"
      "a=fingerprint:sha-1 00:11\r\n"
      "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\n"
      "a=mid:voz\r\n"
      "a=fingerprint:sha-256 AA:BB\r\n"
      "a=fingerprint:sha-512 CC:DD\r\n"
      "a=setup:actpass\r\n"
      "m=application 9 UDP/DTLS/SCTP webrtc-datachannel\n"
      "a=fingerprint:sha-256 EE:FF\n"
      "a=sctp-port:5000\n";
  EXPECT_EQ(xaTrocarImpressaoDigitalSdp(sdp, "12:34"),
            "v=0\r\n"
            "a=fingerprint:sha-256 12:34\r\n"
            "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\n"
            "a=mid:voz\r\n"
            "a=fingerprint:sha-256 12:34\r\n"
            "a=setup:actpass\r\n"
            "m=application 9 UDP/DTLS/SCTP webrtc-datachannel\r\n"
            "a=fingerprint:sha-256 12:34\r\n"
            "a=sctp-port:5000\r\n");
}

TEST(SdpRtc, MidsByMediaLine) {
  EXPECT_EQ(xoMidsSdp(kOferta), (std::vector<std::string>{"audio0", "application1"}));
  // A section without a mid keeps its place as an empty string, so an index in the result still
  // matches the media line.
  EXPECT_EQ(xoMidsSdp("v=0\nm=audio 9 RTP/AVP 0\nm=video 9 RTP/AVP 96\na=mid:v\n"),
            (std::vector<std::string>{"", "v"}));
}

}  // namespace
}  // namespace vantor
