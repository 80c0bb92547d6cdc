#include <glib.h>

#include <string>
#include <vector>

#include "app/desktop/AppSuporte.h"
#include "app/desktop/Argumentos.h"
#include "app/desktop/Programa.h"
#include "base/Catalogo.h"
#include "base/Fabrica.h"
#include "base/Relogio.h"
#include "contratante/PlataformaLinux.h"

int main(int argc, char** argv) {
  // The name the desktop shows for the program, its window's title (the
  // window class stays the application identifier).
  g_set_application_name(("Suporte " + vantor::xoConfigFabrica().nomeMarca).c_str());
  // The program's one monotonic clock, the system's. The maker's systems'
  // services reach the machine through this platform, on that clock; it
  // lives until the process ends, and the composition root takes the clock
  // from it.
  static const auto plataforma = vantor::contratante::xoPlataformaContratanteLinux(
      vantor::contratante::ConfigPlataformaLinux(vantor::xoRelogioSistema()));
  // The calls' media elements are checked from the start, enrolment or not
  // (not for the help text, which needs nothing), and before the toolkit
  // starts (see xoConferenciaElementosMidia).
  if (!vantor::xlPedeAjuda(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc))) {
    vantor::xoConferenciaElementosMidia(plataforma->xoRelogio());
  }
  // The maker's systems this build knows.
  return vantor::xnExecutarApp(argc, argv,
                                [] { return vantor::xoDependenciasPrograma(*plataforma); },
                                vantor::xoCatalogoCompilado());
}
