/*
 * Runs the rating dialog modally over the main window's frame and returns the grade, or 0 when the
 * dialog is cancelled or has none.
 */
#include "app/janelas/VistaAvaliacoesJanela.h"

#include <wx/frame.h>

#include "app/janelas/AnfitriaoVistas.h"
#include "chat/janela/DialogoAvaliacao.h"

namespace vantor {

int VistaAvaliacoesJanela::xnAvaliar(const std::string& nomeAtendente, std::string& comentario) {
  DialogoAvaliacao dialogo(anfitriao.xoJanela(), nomeAtendente, wxColour(230, 150, 0));
  if (dialogo.ShowModal() != wxID_OK || dialogo.xnNota() <= 0) return 0;
  // Written only together with a grade; on 0 the caller's string keeps its value.
  comentario = dialogo.xaComentario();
  return dialogo.xnNota();
}

}  // namespace vantor
