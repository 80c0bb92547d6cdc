#include <glib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/desktop/AppSuporte.h"
#include "app/desktop/Argumentos.h"
#include "app/desktop/Programa.h"
#include "base/BarramentoProprio.h"
#include "base/Catalogo.h"
#include "base/Fabrica.h"
#include "base/Relogio.h"
#include "contratante/PlataformaLinux.h"

int main(int argc, char** argv) {
  // The name the desktop shows for the program, its window's title (the
  // window class stays the application identifier).
  g_set_application_name(("Suporte " + vantor::xoConfigFabrica().nomeMarca).c_str());
  const bool ajuda =
      vantor::xlPedeAjuda(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
  // Where the session has no bus, one of the program's own for its life
  // (BarramentoProprio), started before any thread: no bus started for the
  // toolkit outlives the program. The help text needs none.
  vantor::BarramentoProprio barramento;
  std::string erroBarramento;
  if (!ajuda && !barramento.xlIniciar(erroBarramento)) {
    std::fprintf(stderr, "[aviso] %s\n", erroBarramento.c_str());
  }
  // The program's one monotonic clock, the system's. The maker's systems'
  // services reach the machine through this platform, on that clock; it
  // lives until the process ends, and the composition root takes the clock
  // from it.
  static const auto plataforma = vantor::contratante::xoPlataformaContratanteLinux(
      vantor::contratante::ConfigPlataformaLinux(vantor::xoRelogioSistema()));
  // The calls' media elements are checked from the start, enrolment or not
  // (not for the help text, which needs nothing), and before the toolkit
  // starts (see xoConferenciaElementosMidia).
  if (!ajuda) vantor::xoConferenciaElementosMidia(plataforma->xoRelogio());
  // The maker's systems this build knows.
  const int codigo = vantor::xnExecutarApp(
      argc, argv, [] { return vantor::xoDependenciasPrograma(*plataforma); },
      vantor::xoCatalogoCompilado());
  barramento.xEncerrar();
  return codigo;
}
