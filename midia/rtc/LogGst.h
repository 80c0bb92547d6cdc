#pragma once

// Inside vantor_midia_rtc only: the library's log (GStreamer's, libnice's)
// routed into ours, as midia/rtc/LeituraLogRtc.h reads it.

#include "midia/rtc/LeituraErroRtc.h"

#include <mutex>
#include <string>

namespace vantor::rtcgst {

// Once: GStreamer's log at warning level and above, and libnice's warnings,
// go to our log instead of the terminal (GStreamer's own output stays when
// GST_DEBUG is set). After the library is initialised.
void xDesviarLogGst();

// One connection's end as the library's log sees it. Its lines name no
// connection: a warning while connections end (streams stopping, channels
// cut) is a complaint of the first of them in its end, kept for that end's
// one notice. Any thread.
class FimNoLogGst {
 public:
  FimNoLogGst() = default;
  ~FimNoLogGst() { xSair(); }
  FimNoLogGst(const FimNoLogGst&) = delete;
  FimNoLogGst& operator=(const FimNoLogGst&) = delete;

  // The end has begun: the library's warnings count as its complaints.
  // Again does nothing.
  void xEntrar();
  // The library is quiet about it now: its warnings are no longer this
  // end's.
  void xSair();
  void xQueixa(const std::string& texto);
  // The far end closed the association while the end ran: it explains the
  // complaints (LeituraErroRtc::fimPeloParNoEncerramento).
  void xFimPeloPar();
  // What it had, for the end's one notice.
  QueixasFimRtc xoQueixas();

 private:
  bool naLista = false;  // under the list's mutex
  std::mutex mutex;
  QueixasFimRtc queixas;
};

}  // namespace vantor::rtcgst
