#pragma once

// How a WebRTC connection's close goes. Before the transport goes, the far
// end hears of every channel's close and its confirmation is waited for,
// then what is still on its way out leaves; unless nothing can reach the far
// end any more (it closed the association, the connection is down, or it no
// longer acknowledges what it is sent): then no confirmation would come
// either, and the close waits for nothing.
//
// Pure: no clock and no library; every time is the caller's monotonic clock
// in milliseconds.

#include <cstdint>

namespace vantor {

// The far end's confirmation of our channels' close: milliseconds when both
// sides run freely, seconds on a busy machine (a close that never reached
// it would leave the far end on a dead connection until its checks fail).
constexpr std::int64_t kEsperaFechamentoCanalMs = 5000;
// What the SCTP and DTLS encoders still hold when the pipeline stops is
// dropped, among it the answer to the far end's own stream reset (some ends
// never ask again, and their channels stay open until their checks fail).
// Once our channels' close is confirmed, the pipeline stops when nothing has
// left for kSilencioSaidaMs (their queues are empty), or after
// kEsperaSaidaMs.
constexpr std::int64_t kSilencioSaidaMs = 200;
constexpr std::int64_t kEsperaSaidaMs = 2000;

struct FatosFechamentoRtc {
  bool conectada = false;    // last state of the connection: connected (ICE and DTLS up)
  bool fimPeloPar = false;   // the far end closed the association
  bool semResposta = false;  // the far end stopped acknowledging (VigiaConexaoRtc)
};

struct PlanoFechamentoRtc {
  bool aguardarPar = false;          // the far end is told, and waited for
  std::int64_t esperaCanaisMs = 0;   // bound of the wait for the channels' confirmation
  std::int64_t esperaSaidaMs = 0;    // bound of the wait for what is still leaving
  std::int64_t silencioSaidaMs = 0;  // nothing left for this long: the queues are empty

  bool operator==(const PlanoFechamentoRtc&) const = default;
};

PlanoFechamentoRtc xoPlanejarFechamentoRtc(const FatosFechamentoRtc& fatos);

// The wait for what is still leaving, begun at `inicio`, the last record
// out at `ultimaSaida` (-1 or anything before `inicio`: none since): how
// long to pause at `agora` before looking again, 0 once the wait is over.
std::int64_t xnPausaSaidaRtc(const PlanoFechamentoRtc& plano, std::int64_t inicio,
                             std::int64_t ultimaSaida, std::int64_t agora);

}  // namespace vantor
