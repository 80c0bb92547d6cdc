#pragma once

// A step that may hang where the installer must not: reading the user's
// package while it holds the machine's update lock (a file on a FUSE or
// network file system can leave open() or read() waiting for ever). The
// step runs in a child process (fork) that keeps none of the installer's
// descriptors (the update lock among them), only the pipe it answers on;
// once the bound is over it is killed (SIGKILL) and the installer goes on.
// SIGKILL ends a wait the file system has not taken up yet; a request a
// FUSE server took and never answers holds the child even so: it is then
// waited for 5 s more and left (it ends once the file system answers or is
// aborted). For a single-threaded process (the installer).

#include <functional>
#include <string>

namespace vantor {

// The step's code (0–255) when it ended within `msPrazo`, with the text it
// set in erro. -1 with erro when it did not end in time (it was killed;
// `esgotado` true) or could not be run.
int xnRodarEmFilhoComPrazo(const std::function<int(std::string& erro)>& passo, int msPrazo,
                           std::string& erro, bool& esgotado);

}  // namespace vantor
