#pragma once

// In sanitized builds, what this thread allocates while an object of this
// class lives is left out of the leak check: for toolkit calls that keep what
// they allocate for the whole process, from frames that cannot be told from
// ours. Use it only where no code of ours runs inside, or say at the use what
// of ours does and where else it is checked. Other builds: nothing.

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace vantor {

class ForaDaVerificacaoVazamento {
 public:
  ForaDaVerificacaoVazamento() {
#if defined(__SANITIZE_ADDRESS__)
    __lsan_disable();
#endif
  }
  ~ForaDaVerificacaoVazamento() {
#if defined(__SANITIZE_ADDRESS__)
    __lsan_enable();
#endif
  }
  ForaDaVerificacaoVazamento(const ForaDaVerificacaoVazamento&) = delete;
  ForaDaVerificacaoVazamento& operator=(const ForaDaVerificacaoVazamento&) = delete;
};

}  // namespace vantor
