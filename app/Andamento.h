#pragma once

// The shared parts of the "Sistemas" page that every task shows itself in:
// the "Andamento" box (gauge and text), the situation line and bringing the
// page to the front. Each does nothing when the page does not exist (an
// empty catalogue). UI thread only.

#include <wx/colour.h>

#include <string>

namespace vantor {

class JanelaPrincipal;

// Colours of a task's outcome.
inline const wxColour kCorSucesso(0, 110, 0);
inline const wxColour kCorAlerta(170, 100, 0);
inline const wxColour kCorFalha(180, 0, 0);

// The text of the box in that colour (the window's normal text colour when
// `cor` is not valid); the gauge is left as it is.
void xTextoAndamento(JanelaPrincipal& janela, const std::string& texto,
                     const wxColour& cor = wxColour());
// The gauge at `percentual` clamped to 0..100.
void xBarraAndamento(JanelaPrincipal& janela, int percentual);
// One progress step: the gauge clamped, the text "etapa (N%)" with the
// number as given.
void xProgressoAndamento(JanelaPrincipal& janela, int percentual, const std::string& etapa);
// A task without steps: the gauge pulses, the text in the normal colour.
void xPulsarAndamento(JanelaPrincipal& janela, const std::string& texto);

// The situation line ("Pasta do sistema: ..."), shown only when not empty.
void xAtualizarSituacaoContratante(JanelaPrincipal& janela);
// Selects the "Sistemas" page when it is in the main notebook.
void xMostrarPaginaSistemas(JanelaPrincipal& janela);

}  // namespace vantor
