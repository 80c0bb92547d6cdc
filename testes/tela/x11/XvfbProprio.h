#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace vantor {

// An X server of the test's own (Xvfb on a free display number, found by the
// server itself), so pointer moves and typed keys never reach the display
// other tests share. Stopped and reaped at destruction.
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
  pid_t pid = -1;
  std::string nome;
};

}  // namespace vantor
