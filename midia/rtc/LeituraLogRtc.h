#pragma once

// What a line of the WebRTC library's own log (GStreamer's debug log at
// warning level and above) becomes in ours. Its lines name no connection,
// and much of what it says is routine: the SCTP association's elements log
// what follows from the association's end (messages that could not go,
// sends after it, pushes refused by a pipeline that is stopping), and an end
// that is a fault reaches the connection's bus as an error of its SCTP
// element, read there (midia/rtc/LeituraErroRtc.h). Pure: the adaptor
// gathers the facts.

#include <string>

namespace vantor {

struct LinhaLogRtc {
  bool erro = false;           // the library's level: error (otherwise warning)
  std::string categoria;       // its debug category ("sctpassociation", "GST_PADS", ...)
  std::string texto;           // the message
  bool padDaFonteIce = false;  // about a pad of the ICE source (nicesrc)
};

enum class DestinoLogRtc {
  fora,   // stays out of the log
  erro,   // an error
  aviso,  // a warning; while a connection ends, a complaint of that end
};

DestinoLogRtc xoLerLogRtc(const LinhaLogRtc& linha);

}  // namespace vantor
