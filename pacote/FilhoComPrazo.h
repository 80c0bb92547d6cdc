#pragma once

// A step that may hang where the installer must not: reading the user's
// package while it holds the machine's update lock (a file on a FUSE or
// network file system can leave open() or read() waiting for ever). The
// step runs in a child process (fork), which is killed (SIGKILL: a FUSE or
// NFS wait gives way to it) once the bound is over; the installer goes on.
// For a single-threaded process (the installer).

#include <functional>
#include <string>

namespace vantor {

// The step's code (0–255) when it ended within `msPrazo`, with the text it
// set in erro. -1 with erro when it did not end in time (it was killed;
// `esgotado` true) or could not be run.
int xnRodarEmFilhoComPrazo(const std::function<int(std::string& erro)>& passo, int msPrazo,
                           std::string& erro, bool& esgotado);

}  // namespace vantor
