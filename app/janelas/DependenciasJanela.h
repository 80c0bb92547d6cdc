#pragma once

#include <functional>
#include <memory>

#include "app/janelas/AnfitriaoVistas.h"
#include "app/janelas/IconeBandeja.h"
#include "app/partes/AnfitriaoComplementos.h"
#include "app/sessao/ComplementosJanela.h"
#include "app/sessao/SessaoComplementos.h"
#include "app/sessao/SessaoSuporte.h"
#include "base/Agenda.h"
#include "base/Relogio.h"
#include "tela/JanelaDesenho.h"

namespace vantor {

// The parts that plug into the main window, built with the session and the
// window as the parts see it; `vistas`, the window as their views see it, is
// for the views the parts are given.
using CriarComplementos = std::function<std::unique_ptr<ComplementosJanela>(
    SessaoComplementos& sessao, AnfitriaoComplementos& anfitriao, AnfitriaoVistas& vistas)>;

// What the main window and its session are built with besides the
// configurations: the clock, the session's (DependenciasSessao), the window's
// and the parts' (built by the composition root, MontagemPrincipal). The
// program's choices come from its start-up (xoDependenciasPrograma), tests
// give doubles.
struct DependenciasJanela : DependenciasSessao {
  explicit DependenciasJanela(Relogio& relogio) : relogio(relogio) {}
  // The program's one monotonic clock: the composition root makes the agenda
  // on it, and the session, the window and the parts read it through that
  // agenda. It must outlive them all.
  std::reference_wrapper<Relogio> relogio;
  // The one agenda, on `relogio` (null: the composition root makes the
  // toolkit's, xCompletarAmbiente); tests may bring their own.
  std::shared_ptr<Agenda> agenda;
  // The overlay that shows the attendant's drawing (null: nothing painted).
  std::function<std::unique_ptr<SuperficieDesenho>()> criarSuperficieDesenho;
  // The parts that plug in, built for the window once its controls exist
  // (null: the do-nothing defaults).
  CriarComplementos criarComplementos;
  // The icon next to the clock (null: none; the window minimises instead of
  // hiding).
  CriadorIconeBandeja criarIconeBandeja;
};

}  // namespace vantor
