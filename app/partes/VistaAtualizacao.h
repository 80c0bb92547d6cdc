#pragma once

// What the self-update part (ComplementoAtualizacao) shows in the main
// window: the question that offers a new version, and the download's
// progress and outcome in the "Andamento" box of the "Sistemas" page. The
// part decides when to ask and what each line says; the view only shows.
// Implemented over the main window by VistaAtualizacaoJanela; one double in
// testes/app.
//
// Thread rules: UI thread only (the download's progress is posted back by
// the part).

#include <string>

#include "app/partes/CorTexto.h"

namespace vantor {

class VistaAtualizacao {
 public:
  virtual ~VistaAtualizacao() = default;

  // The main window, when hidden in the notification area, shown, restored
  // if minimised and raised (one shown but minimised is left as it is),
  // then a yes/no question over it (dialogos/Pergunta.h, question
  // icon, `sim` the default): true exactly when the user chose `sim`. Modal:
  // events, posted calls and the window's ticks run while it waits, and the
  // end of the program answers false.
  virtual bool xlPerguntar(const std::string& pergunta, const std::string& detalhe,
                           const std::string& sim, const std::string& nao) = 0;
  // Whether another question or modal dialog of the program waits for the
  // user now. The offer is not asked over one: each question waits in a
  // loop of its own, so one answered under a later one would stay on
  // screen, its answer held, until the later one is answered.
  virtual bool xlOutraPerguntaAberta() const = 0;

  // The "Andamento" box: its text in that colour (CorTexto() for the
  // window's normal text colour), and the gauge at `percentual` clamped
  // to 0..100.
  virtual void xTextoAndamento(const std::string& texto, const CorTexto& cor) = 0;
  virtual void xBarraAndamento(int percentual) = 0;
  // The "Sistemas" page in front with the "Andamento" box in sight, now and
  // again once the page has been laid out.
  virtual void xMostrarAndamento() = 0;
  // Whether the main window is shown now (false while it is hidden in the
  // notification area): the restart starts the new program the same way.
  virtual bool xlJanelaVisivel() const = 0;
};

}  // namespace vantor
