// Which errors of the WebRTC library are the program's: the end of a
// connection, by either side, is not; a failure while in use is.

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
      {"owner closing, association lost", {true, false, true, true, false}, L::encerramento},
      {"association lost with the connection down (network)", {false, false, true, true, false},
       L::erro},
      {"association that never came up", {false, false, true, false, true}, L::erro},
      {"another element while in use (DTLS, ICE, RTP)", {false, false, false, true, true},
       L::erro},
      {"another element before anything opened", {false, false, false, false, false}, L::erro},
  };
  for (const auto& c : casos) EXPECT_EQ(xoLerErroRtc(c.fatos), c.leitura) << c.caso;
}

}  // namespace
}  // namespace vantor
