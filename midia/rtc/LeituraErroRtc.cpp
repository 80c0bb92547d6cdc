/*
 * Sorts the library's error reports by the connection's state, and sums up the complaints of its
 * end in one notice.
 */
#include "midia/rtc/LeituraErroRtc.h"

namespace vantor {

LeituraErroRtc xoLerErroRtc(const FatosErroRtc& fatos) {
  const bool associacaoFechadaPeloPar = fatos.doSctp && fatos.associacaoAberta && fatos.conectada;
  // Tested first: once the far end's close is known, later errors belong to the end even if the
  // owner is not closing.
  if (fatos.fimPeloPar) return LeituraErroRtc::encerramento;
  if (fatos.encerrando) {
    return associacaoFechadaPeloPar ? LeituraErroRtc::fimPeloParNoEncerramento
                                    : LeituraErroRtc::encerramento;
  }
  if (associacaoFechadaPeloPar) return LeituraErroRtc::fimPeloPar;
  return LeituraErroRtc::erro;
}

AvisoFimRtc xoAvisoFimRtc(const QueixasFimRtc& q) {
  AvisoFimRtc aviso;
  if (q.queixas == 0) return aviso;
  // Three complaints give the first one's text followed by " (e mais 2 da biblioteca)".
  const std::string mais =
      q.queixas > 1 ? " (e mais " + std::to_string(q.queixas - 1) + " da biblioteca)" : "";
  if (q.fimPeloParNoEncerramento) {
    aviso.nivel = NivelAvisoFimRtc::info;
    aviso.texto = "webrtc: ao encerrar, a outra ponta também encerrou: " + q.primeira + mais;
  } else {
    aviso.nivel = NivelAvisoFimRtc::aviso;
    aviso.texto = "webrtc: ao encerrar: " + q.primeira + mais;
  }
  return aviso;
}

}  // namespace vantor
