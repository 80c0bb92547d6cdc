#pragma once

// The installer's output: one line each (its notes, then its sentence),
// control characters shown escaped (base/Texto.h: xaTextoVisivel). Its
// caller reads them through a pipe, and the caller may fill that pipe and
// never read it: a write then waits at most `msEspera` for room and the line
// is dropped, so that the installer never stays blocked on it (it writes its
// sentence only after it let go of the machine's update lock). A line is cut
// to fit one atomic pipe write (PIPE_BUF). A reader gone (EPIPE) drops the
// line too, without SIGPIPE ending the installer.

#include <string>

namespace vantor {

// How long the installer waits for room in its output for one line.
inline constexpr int kMsEsperaSaidaInstalador = 5000;

// True when the whole line reached `fd`.
bool xlEscreverLinhaInstalador(int fd, const std::string& texto, int msEspera);

}  // namespace vantor
