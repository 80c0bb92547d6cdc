#pragma once

// Inside vantor_midia_rtc only: the threads of this process that serve
// webrtcbin's connections without being streaming threads, so that no
// stream-status message tells of their start: each connection's ICE agent
// loop and operations loop (named "webrtcbin<n>:ice", "webrtcbin<n>:pc")
// and the SCTP stack's own threads ("SCTP timer", "SCTP iterator"), which
// run its retransmission and acknowledgement timers for every association.
// Left at the process's priority beside raised streaming threads, a busy
// machine can hold them off the processor while the streaming threads wait
// for what they hold.

#include <cstdint>
#include <string_view>
#include <vector>

namespace vantor::rtcgst {

// Whether a thread of that kernel name (comm) is one of them.
bool xlThreadAuxiliar(std::string_view nome);

// Their thread ids now (read from /proc/self/task).
std::vector<std::int64_t> xoThreadsAuxiliares();

}  // namespace vantor::rtcgst
