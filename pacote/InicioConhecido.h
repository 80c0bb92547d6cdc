#pragma once

// The update's installer runs as root, started by pkexec from a process of
// the user's, and inherits what that process had: its resource limits (a
// file-size limit makes dpkg die halfway through a file and leaves the
// package half-installed), its ignored and blocked signals, its nice value,
// scheduling class and OOM score, its umask, working folder and open files,
// its session and process group. A process of the same user can set any of
// these before the administrator answers. The installer calls this first,
// before it reads anything else, so that what it runs (apt, dpkg, the
// maintainer scripts) starts as a system service would:
//
// - every resource limit as the system gives a service (none on size or
//   time, 8 MiB of stack, no core files, 1024 open files of 524288). Where
//   root cannot raise a hard limit the caller lowered (a container's root
//   without CAP_SYS_RESOURCE), that hard limit stays and the soft one goes
//   up to it; when that leaves less than the install needs (any limit on
//   file size, CPU time, memory or locks, less than 8 MiB of stack or 1024
//   files), `limiteCurto` names the limit and the rest is done all the same:
//   an install that runs in these limits must be refused, one that runs as
//   a service of the system manager (which starts it with the system's) may
//   go on;
// - nice 0, the normal scheduling class, OOM score adjustment 0, the I/O
//   scheduling class "none" (ioprio_set: the I/O priority follows the nice
//   value, best-effort 4, as for a service; "ionice -c 3" would leave apt
//   and dpkg waiting behind every other disk user), every CPU
//   (sched_setaffinity with every bit set: the kernel keeps those the
//   process's cpuset allows);
// - every signal at its default action, none blocked;
// - umask 022, working folder "/", standard input /dev/null, no file open
//   beyond standard input, output and error;
// - a session and process group of its own (no terminal, and nothing sent
//   to the caller's group reaches it). A process that leads its group (as
//   pkexec's child does) cannot start a session: the process forks, the
//   child goes on, the parent only waits for it and ends with its exit code
//   (128 + the signal when one ended it), so the caller sees one program.
//
// Returns true in the process that goes on; false with erro when a limit
// could not be set at all or the session could not be made
// (the process then goes on as it was and should end with the error).
// Call it from a single-threaded process.

#include <string>

namespace vantor {

bool xlPartirDoEstadoConhecido(std::string& erro, std::string& limiteCurto);

}  // namespace vantor
