#pragma once

#include <functional>
#include <memory>

#include "app/janelas/IconeBandeja.h"
#include "app/partes/AnfitriaoComplementos.h"
#include "app/sessao/ComplementosJanela.h"
#include "app/sessao/SessaoComplementos.h"
#include "app/sessao/SessaoSuporte.h"
#include "tela/JanelaDesenho.h"

namespace vantor {

// What the main window and its session are built with besides the
// configurations: the session's (DependenciasSessao), the window's and the
// parts' (built by the composition root, MontagemPrincipal). The program's
// choices come from its start-up (xoDependenciasPrograma), tests give doubles.
struct DependenciasJanela : DependenciasSessao {
  // The overlay that shows the attendant's drawing (null: nothing painted).
  std::function<std::unique_ptr<SuperficieDesenho>()> criarSuperficieDesenho;
  // The parts that plug in, built for the window once its controls exist
  // (null: the do-nothing defaults).
  std::function<std::unique_ptr<ComplementosJanela>(SessaoComplementos&, AnfitriaoComplementos&)>
      criarComplementos;
  // The icon next to the clock (null: none; the window minimises instead of
  // hiding).
  CriadorIconeBandeja criarIconeBandeja;
};

}  // namespace vantor
