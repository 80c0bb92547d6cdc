/*
 * Lets a caller wait for the queue unless it runs on the queue's own thread.
 */
#include "base/Fila.h"

#include <string>

#include "base/Log.h"

namespace vantor {

bool Fila::xlPodeEsperar(const char* onde) const {
  if (!xlNaFila()) return true;
  xLogErro(std::string(onde) +
           ": recusado na thread da própria fila, que esperaria por si mesma");
  return false;
}

}  // namespace vantor
