// What of the WebRTC library's own log reaches ours: routine lines of every
// connection stay out, anything else keeps its level.

#include "midia/rtc/LeituraLogRtc.h"

#include <gtest/gtest.h>

namespace vantor {
namespace {

// Feeds xoLerLogRtc one log line at a time and checks whether it is dropped (fora) or kept as a
// warning or an error. The choice rests on the line's level, category and text, and on whether it
// came from a pad of the ICE source.
TEST(LeituraLogRtc, RoutineLinesStayOutAndTheRestKeepItsLevel) {
  using D = DestinoLogRtc;
  const struct {
    const char* caso;
    // Some rows differ in one fact to pin down what decides. The same sticky events text is
    // dropped with padDaFonteIce true and kept as a warning with it false. A dtlsdec line is
    // dropped when its text starts with "warning:" and kept otherwise. An error level alone does
    // not keep a line: the sctpenc one is dropped.
    LinhaLogRtc linha;  // erro, categoria, texto, padDaFonteIce
    D destino;
  } casos[] = {
      {"SCTP association after its end",
       {false, "sctpassociation", "Could not send", false},
       D::fora},
      {"SCTP encoder error (told on the bus)",
       {true, "sctpenc", "Failed to send data", false},
       D::fora},
      {"SCTP decoder", {false, "sctpdec", "pushing failed", false}, D::fora},
      {"transport bins' latency",
       {false, "bin", "did not really configure latency of 0", false},
       D::fora},
      {"sticky events at the ICE source's start",
       {false, "GST_PADS", "could not send sticky events", true},
       D::fora},
      {"sticky events elsewhere",
       {false, "GST_PADS", "could not send sticky events", false},
       D::aviso},
      {"an element's error, echoed before its message",
       {false, "basesrc", "error: Internal data stream error.", false},
       D::fora},
      {"an element's warning, echoed before its message",
       {false, "dtlsdec", "warning: no key", false},
       D::fora},
      {"a data channel keeping its element's error",
       {false, "webrtcdatachannel", "Error: Internal data stream error.", false},
       D::fora},
      {"a data channel's other warning",
       {false, "webrtcdatachannel", "Got data channel with unknown state", false},
       D::aviso},
      {"another warning", {false, "dtlsdec", "decryption failed", false}, D::aviso},
      {"another error", {true, "webrtcbin", "no transceiver", false}, D::erro},
  };
  for (const auto& c : casos) EXPECT_EQ(xoLerLogRtc(c.linha), c.destino) << c.caso;
}

}  // namespace
}  // namespace vantor
