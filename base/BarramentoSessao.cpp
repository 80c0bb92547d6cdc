/*
 * Tells whether the session has a D-Bus bus: an address that is not the program's own settles it,
 * otherwise the socket under XDG_RUNTIME_DIR does.
 */
#include "base/BarramentoSessao.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string>

namespace vantor {

bool xlHaBarramentoSessao() {
  const char* endereco = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const char* proprio = std::getenv(kVariavelBarramentoProprio);
  if (endereco != nullptr && *endereco != '\0' &&
      (proprio == nullptr || std::string(proprio) != endereco)) {
    return true;
  }
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime == '\0') return false;
  struct stat info {};
  // Only the socket's presence is checked; nothing connects to it.
  return stat((std::string(runtime) + "/bus").c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

}  // namespace vantor
