#include "midia/rtc/LeituraLogRtc.h"

namespace vantor {

DestinoLogRtc xoLerLogRtc(const LinhaLogRtc& linha) {
  const std::string& nome = linha.categoria;
  // The SCTP association and its elements: what they log follows from the
  // association's end, and an end that is a fault is told on the bus.
  if (nome == "sctpassociation" || nome == "sctpenc" || nome == "sctpdec") {
    return DestinoLogRtc::fora;
  }
  // GStreamer's own echo of an element's error or warning message, which is
  // read where the message goes: on the bus, or, for a data channel's
  // elements (GStreamer 1.26), kept by the channel, which closes with it and
  // logs it once more. Both are told where the connection reads them.
  if (linha.texto.rfind("error: ", 0) == 0 || linha.texto.rfind("warning: ", 0) == 0) {
    return DestinoLogRtc::fora;
  }
  if (nome == "webrtcdatachannel" && linha.texto.rfind("Error: ", 0) == 0) {
    return DestinoLogRtc::fora;
  }
  // Every connection: the transport bins take no latency, and nothing
  // needs them to.
  if (linha.texto.rfind("did not really configure latency", 0) == 0) return DestinoLogRtc::fora;
  // Often at a connection's start: the ICE source's first query finds the
  // receiving bin behind it not yet ready for the stream's opening events,
  // which go again with the first packet. A stream that really cannot start
  // is told on the bus.
  if (nome == "GST_PADS" && linha.texto == "could not send sticky events" && linha.padDaFonteIce) {
    return DestinoLogRtc::fora;
  }
  return linha.erro ? DestinoLogRtc::erro : DestinoLogRtc::aviso;
}

}  // namespace vantor
