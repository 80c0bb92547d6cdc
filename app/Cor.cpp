/*
 * Turns a colour text into a wxColour in two checks: xlCorValida filters first, because
 * wxColour::Set also accepts colour names.
 */
#include "app/Cor.h"

#include "base/Validacao.h"

namespace vantor {

wxColour xoCor(const std::string& texto, const wxColour& reserva) {
  if (!xlCorValida(texto)) return reserva;
  wxColour cor;
  return cor.Set(wxString::FromUTF8(texto)) ? cor : reserva;
}

}  // namespace vantor
