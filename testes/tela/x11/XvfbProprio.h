#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace vantor {

// An X server of the test's own, so pointer moves and typed keys never
// reach the display other tests share. Stopped and reaped at destruction;
// killed when the thread that made it ends (make it on the thread that
// keeps it), so also when the test's process is ended from outside
// (CTest's time limit).
//
// Its display number is one no other server holds: numbers with a lock or
// socket file in /tmp are skipped, and the server takes a lock file of its
// own (a number another server locked meanwhile ends it, and the next is
// tried). Xvfb's own choice (-displayfd) is not used: it looks at neither,
// only at the abstract sockets of the test's network, so in a network of
// its own it would take :0 and replace, then remove, the socket file of
// whichever server has that number (a desktop's XWayland, for one).
class XvfbProprio {
 public:
  // `extras` go to the server's command line (e.g. "-extension", "DAMAGE").
  XvfbProprio(int largura, int altura, const std::vector<std::string>& extras = {});
  ~XvfbProprio();
  XvfbProprio(const XvfbProprio&) = delete;
  XvfbProprio& operator=(const XvfbProprio&) = delete;

  // ":N", or empty when the server did not start.
  const std::string& xaNome() const { return nome; }
  // The server's process, or -1.
  pid_t xnPid() const { return pid; }

 private:
  // Starts the server on :numero and waits until it listens there.
  bool xlIniciar(const std::string& numero, const std::vector<std::string>& argumentos);

  pid_t pid = -1;
  std::string nome;
};

}  // namespace vantor
