/*
 * Turns colour texts and the parts' text colours into wxColour; a text that fails the validation
 * or the toolkit's parsing gives the caller's fallback.
 */
#include "app/janelas/Cor.h"

#include "base/Validacao.h"

namespace vantor {

wxColour xoCor(const std::string& texto, const wxColour& reserva) {
  if (!xlCorValida(texto)) return reserva;
  wxColour cor;
  return cor.Set(wxString::FromUTF8(texto)) ? cor : reserva;
}

wxColour xoCorWx(const CorTexto& cor) {
  if (cor.normal) return wxColour();
  return wxColour(static_cast<unsigned char>(cor.r), static_cast<unsigned char>(cor.g),
                  static_cast<unsigned char>(cor.b));
}

}  // namespace vantor
