#include "app/AppSuporte.h"
#include "app/Programa.h"
#include "base/Catalogo.h"
#include "contratante/PlataformaLinux.h"

int main(int argc, char** argv) {
  // The maker's systems' services reach the machine through this platform;
  // it lives until the process ends.
  static const auto plataforma = vantor::contratante::xoPlataformaContratanteLinux();
  // The maker's systems this build knows.
  return vantor::xnExecutarApp(argc, argv,
                                [] { return vantor::xoDependenciasPrograma(*plataforma); },
                                vantor::xoCatalogoCompilado());
}
