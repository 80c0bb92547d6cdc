#include "app/AppSuporte.h"
#include "app/Programa.h"
#include "base/Catalogo.h"
#include "contratante/PlataformaLinux.h"

#if defined(__SANITIZE_ADDRESS__)
// Sanitized builds (tests): what the toolkit's system libraries keep for the
// life of the process is not a leak of ours (their code has no frame
// pointers, so such a stack ends in the library that allocated); nor are
// the buffers the SCTP stack may still hold at exit for an association the
// far end aborted.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libglib-2.0.so\n"
         "leak:libgobject-2.0.so\n"
         "leak:libgio-2.0.so\n"
         "leak:libgtk-3.so\n"
         "leak:libgdk-3.so\n"
         "leak:libpango-1.0.so\n"
         "leak:libpangoft2-1.0.so\n"
         "leak:libcairo.so\n"
         "leak:libatk-bridge-2.0.so\n"
         "leak:libdbus-1.so\n"
         "leak:libgstsctp.so\n";
}
#endif

int main(int argc, char** argv) {
  // The maker's systems' services reach the machine through this platform;
  // it lives until the process ends.
  static const auto plataforma = vantor::contratante::xoPlataformaContratanteLinux();
  // The maker's systems this build knows.
  return vantor::xnExecutarApp(argc, argv,
                                [] { return vantor::xoDependenciasPrograma(*plataforma); },
                                vantor::xoCatalogoCompilado());
}
