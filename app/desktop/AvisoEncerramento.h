#pragma once

// SIGTERM, SIGHUP and SIGINT: the session, the system or the terminal
// (Ctrl-C) is ending the program, a close that cannot be refused. The signal handler only writes the signal's
// number into a pipe (the self-pipe); the toolkit's event loop watches the
// pipe, so the owner's function runs on the UI thread, between events.

#include <signal.h>

#include <functional>
#include <string>

class wxEventLoopSource;

namespace vantor {

inline constexpr int kSinaisEncerramento[] = {SIGTERM, SIGHUP, SIGINT};

class AvisoEncerramento {
 public:
  explicit AvisoEncerramento(std::function<void(int sinal)> aoSinal);
  // Puts the default actions back and closes the pipe.
  ~AvisoEncerramento();
  AvisoEncerramento(const AvisoEncerramento&) = delete;
  AvisoEncerramento& operator=(const AvisoEncerramento&) = delete;

  // One instance per process, after the toolkit started. False with erro
  // when the pipe or the handlers could not be set up.
  bool xlInstalar(std::string& erro);

  // Called by the event loop when the pipe has data (public for the
  // toolkit's source handler).
  void xLerPipe();

 private:
  std::function<void(int)> aoSinal;
  int leitura = -1;
  wxEventLoopSource* fonte = nullptr;
  void* manipulador = nullptr;
};

}  // namespace vantor
