#pragma once

// Inside vantor_midia_rtc only: the close of one webrtcbin connection in the
// library, as midia/rtc/FechamentoRtc.h plans it. The connection's owner
// calls these in order from its close (never on the event thread, which the
// channels' close needs).

#include "base/Relogio.h"
#include "midia/rtc/FechamentoRtc.h"
#include "midia/rtc/InternoRtcGst.h"

#include <functional>
#include <memory>
#include <vector>

namespace vantor::rtcgst {

// Closes every channel. When the plan (`planejar`, from the connection's
// facts now) waits for the far end: until it has confirmed every channel's
// close, or has closed the association; then, unless the plan no longer
// waits for it (it closed the association meanwhile: nothing more reaches
// it), a warning when it did not confirm within the bound, and a wait until
// the DTLS encoders in `webrtc` (which carry the SCTP packets) have been
// quiet for the plan's silence, or its bound. Times on `relogio`.
void xFecharCanaisGst(GstElement* webrtc, const std::vector<std::shared_ptr<CanalGst>>& canais,
                      const std::function<PlanoFechamentoRtc()>& planejar, Relogio& relogio);

// Stops the pipeline (GST_STATE_NULL). The SCTP encoder's input waits for
// room in the association's buffer with the input's stream lock held, and
// stopping the pipeline takes that lock: a send that the far end no longer
// empties would hold the stop for as long as the association lives. So each
// input is flushed first, which wakes the wait and makes it give up.
void xPararPipelineGst(GstElement* pipeline, GstElement* webrtc);

}  // namespace vantor::rtcgst
