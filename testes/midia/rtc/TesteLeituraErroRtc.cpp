// Which errors of the WebRTC library are the program's: the end of a
// connection, by either side or both at once, is not; a failure while in
// use is.

#include "midia/rtc/LeituraErroRtc.h"

#include <gtest/gtest.h>

namespace vantor {
namespace {

TEST(LeituraErroRtc, OnlyAConnectionThatFailsWhileInUseIsAnError) {
  using L = LeituraErroRtc;
  const struct {
    const char* caso;
    FatosErroRtc fatos;  // encerrando, fimPeloPar, doSctp, associacaoAberta, conectada
    L leitura;
  } casos[] = {
      {"far end closed: association lost, ICE and DTLS up", {false, false, true, true, true},
       L::fimPeloPar},
      {"after the far end's close, anything", {false, true, false, false, false}, L::encerramento},
      {"owner closing, any element", {true, false, false, false, false}, L::encerramento},
      {"owner closing, association lost with the connection down", {true, false, true, true, false},
       L::encerramento},
      {"owner closing, the far end closes too: association lost, ICE and DTLS up",
       {true, false, true, true, true}, L::fimPeloParNoEncerramento},
      {"owner closing after the far end's close, association lost", {true, true, true, true, true},
       L::encerramento},
      {"owner closing, another element", {true, false, false, true, true}, L::encerramento},
      {"association lost with the connection down (network)", {false, false, true, true, false},
       L::erro},
      {"association that never came up", {false, false, true, false, true}, L::erro},
      {"another element while in use (DTLS, ICE, RTP)", {false, false, false, true, true},
       L::erro},
      {"another element before anything opened", {false, false, false, false, false}, L::erro},
  };
  for (const auto& c : casos) EXPECT_EQ(xoLerErroRtc(c.fatos), c.leitura) << c.caso;
}

// The end's one notice: a warning only for what nothing explains. The far
// end's close during ours explains what the library says of the sends it cut
// short ("Could not write to resource." from the SCTP encoder, the data
// channels' sources stopping on it).
TEST(LeituraErroRtc, AnEndTheFarEndsCloseExplainsIsNoWarning) {
  using N = NivelAvisoFimRtc;
  const struct {
    const char* caso;
    QueixasFimRtc queixas;  // queixas, primeira, fimPeloParNoEncerramento
    AvisoFimRtc aviso;
  } casos[] = {
      {"nothing said", {0, "", false}, {N::nenhum, ""}},
      {"the far end closed too, nothing said", {0, "", true}, {N::nenhum, ""}},
      {"sends cut short by the far end's close", {1, "Could not write to resource.", true},
       {N::info, "webrtc: ao encerrar, a outra ponta também encerrou: Could not write to resource."}},
      {"and the sources stopping on them", {6, "basesrc: error: Internal data stream error.", true},
       {N::info,
        "webrtc: ao encerrar, a outra ponta também encerrou: basesrc: error: Internal data stream "
        "error. (e mais 5 da biblioteca)"}},
      {"complaints nothing explains", {1, "Could not write to resource.", false},
       {N::aviso, "webrtc: ao encerrar: Could not write to resource."}},
      {"several", {3, "GST_PADS: pad not activated yet", false},
       {N::aviso, "webrtc: ao encerrar: GST_PADS: pad not activated yet (e mais 2 da biblioteca)"}},
  };
  for (const auto& c : casos) EXPECT_EQ(xoAvisoFimRtc(c.queixas), c.aviso) << c.caso;
}

}  // namespace
}  // namespace vantor
