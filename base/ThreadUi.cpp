#include "base/ThreadUi.h"

#include <cstdlib>
#include <string>
#include <thread>

#include "base/Log.h"

namespace vantor {

namespace {

// Set while the process starts, on the thread that runs the static
// initialisation: the one that then runs main.
const std::thread::id idThreadUi = std::this_thread::get_id();

}  // namespace

bool xlNaThreadUi() { return std::this_thread::get_id() == idThreadUi; }

void xExigirThreadUi(const char* onde) {
  if (xlNaThreadUi()) return;
  xLogErro(std::string("chamado fora da thread da interface: ") + onde);
#if defined(SUPORTE_THREAD_UI_ESTRITA)
  std::abort();
#endif
}

}  // namespace vantor
