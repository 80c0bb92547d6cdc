#pragma once

#include <filesystem>
#include <string>

namespace vantor {

// The process's one log file. Until xIniciarLog names a file, lines are
// dropped; a later call switches files (an empty path stops writing).
void xIniciarLog(const std::filesystem::path& arquivo);

// One line per call: "AAAA-MM-DD hh:mm:ss [nivel] texto\n", masked by
// xaSanitizarLog. The file is opened and closed for every line under one
// process-wide mutex, the innermost lock of the program: any thread may log
// while holding its own locks. Failures lose the line silently.
void xLogInfo(const std::string& texto);
void xLogAviso(const std::string& texto);
void xLogErro(const std::string& texto);

// The text as it reaches the file: "dpapi:" and what follows it up to a blank
// or LF becomes "dpapi:[oculto]", a run of 32 or more hexadecimal digits
// becomes "[oculto]", bytes 0x00..0x1F other than TAB become blanks, and a
// result over 2000 bytes is cut to 2000 bytes followed by "...".
std::string xaSanitizarLog(const std::string& texto);

}  // namespace vantor
