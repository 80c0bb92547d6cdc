#pragma once

// Inside vantor_midia_rtc only: the first message the far end sends on each
// SCTP stream, as webrtcbin's SCTP decoder (factory sctpdec) hands it on.
//
// For a data channel we opened, that first message is the far end's
// acknowledgement of the channel (the far end sends it before anything else
// on the stream), which webrtcbin reads and keeps to itself: this is how we
// know that the far end has the channel.

#include <gst/gst.h>

#include <functional>

namespace vantor::rtcgst {

// Calls `aoPrimeiro` with the stream id once for each stream of `sctpdec`,
// on the GStreamer thread that carries its first message (it must not
// block). Added before the decoder has any stream.
void xOuvirFluxosSctp(GstElement* sctpdec, std::function<void(unsigned fluxo)> aoPrimeiro);

}  // namespace vantor::rtcgst
