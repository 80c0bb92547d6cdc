#pragma once

// What the ratings part (ComplementoAvaliacoes) shows: the rating dialog
// after a call the attendant ended. The part decides when to ask and what
// becomes of the answer; the view only asks. Implemented over the main
// window by VistaAvaliacoesJanela, which the composition root builds and
// gives the part; one double in testes/app.
//
// Thread rules: UI thread only.

#include <string>

namespace vantor {

class VistaAvaliacoes {
 public:
  virtual ~VistaAvaliacoes() = default;

  // Asks the user about the call with `nomeAtendente` (modal: events, posted
  // calls and ticks run while it waits): the rating 1..5 with the comment as
  // typed, or 0 when the user preferred not to rate.
  virtual int xnAvaliar(const std::string& nomeAtendente, std::string& comentario) = 0;
};

}  // namespace vantor
