#include "midia/rtc/LeituraErroRtc.h"

namespace vantor {

LeituraErroRtc xoLerErroRtc(const FatosErroRtc& fatos) {
  if (fatos.encerrando || fatos.fimPeloPar) return LeituraErroRtc::encerramento;
  if (fatos.doSctp && fatos.associacaoAberta && fatos.conectada) return LeituraErroRtc::fimPeloPar;
  return LeituraErroRtc::erro;
}

}  // namespace vantor
