#pragma once

// How an error that the WebRTC library reports about one connection reaches
// the log. The library keeps reporting while a connection ends: the far
// end's close aborts the SCTP association under the data channels, and
// whatever is still on its way out fails. That is the end of a connection,
// not a fault of the program; only a connection that fails while it is in
// use is an error. Pure: the adaptor gathers the facts.

namespace vantor {

struct FatosErroRtc {
  bool encerrando = false;        // the owner is closing it (or has let go of it)
  bool fimPeloPar = false;        // the far end already closed the association
  bool doSctp = false;            // reported by the elements of the SCTP association
  bool associacaoAberta = false;  // a data channel had opened: SCTP was up
  bool conectada = false;         // last state of the connection: connected (ICE and DTLS up)
};

enum class LeituraErroRtc {
  erro,          // the connection failed while in use
  fimPeloPar,    // the far end closed the association of a connection in use, now
  encerramento,  // part of the connection's end
};

// While ICE and DTLS still carry the connection, the association ends only
// because the far end closed it (it aborts the association as it closes);
// a network that fails takes ICE down first, and an association that never
// came up is a failure of its own.
LeituraErroRtc xoLerErroRtc(const FatosErroRtc& fatos);

}  // namespace vantor
