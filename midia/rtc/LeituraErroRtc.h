#pragma once

// How an error that the WebRTC library reports about one connection reaches
// the log. The library keeps reporting while a connection ends: the far
// end's close aborts the SCTP association under the data channels, and
// whatever is still on its way out fails. That is the end of a connection,
// not a fault of the program; only a connection that fails while it is in
// use is an error. Pure: the adaptor gathers the facts.

#include <string>

namespace vantor {

struct FatosErroRtc {
  bool encerrando = false;        // the owner is closing it (or has let go of it)
  bool fimPeloPar = false;        // the far end already closed the association
  bool doSctp = false;            // reported by the elements of the SCTP association
  bool associacaoAberta = false;  // a data channel had opened: SCTP was up
  bool conectada = false;         // last state of the connection: connected (ICE and DTLS up)
};

enum class LeituraErroRtc {
  erro,        // the connection failed while in use
  fimPeloPar,  // the far end closed the association of a connection in use, now
  // The far end closed the association while our close ran (both ended the
  // connection at once): nothing more reaches it, and what the library says
  // of the sends it cut short is that end.
  fimPeloParNoEncerramento,
  encerramento,  // part of the connection's end
};

// While ICE and DTLS still carry the connection, the association ends only
// because the far end closed it (it aborts the association as it closes);
// a network that fails takes ICE down first, and an association that never
// came up is a failure of its own.
LeituraErroRtc xoLerErroRtc(const FatosErroRtc& fatos);

// What the library said while one connection ended (its complaints: the
// reports read as encerramento or fimPeloParNoEncerramento, and its warnings).
struct QueixasFimRtc {
  int queixas = 0;
  std::string primeira;                   // as the library worded it
  bool fimPeloParNoEncerramento = false;  // the far end's close explains them
};

enum class NivelAvisoFimRtc { nenhum, info, aviso };

struct AvisoFimRtc {
  NivelAvisoFimRtc nivel = NivelAvisoFimRtc::nenhum;
  std::string texto;

  bool operator==(const AvisoFimRtc&) const = default;
};

// The end's one notice, unless the far end's close while the connection was
// in use already gave it. Complaints that the far end's close during ours
// explains (the sends it cut short, the data channels' sources stopping on
// them) are an ordinary end, told as information; complaints nothing
// explains are a warning.
AvisoFimRtc xoAvisoFimRtc(const QueixasFimRtc& queixas);

}  // namespace vantor
