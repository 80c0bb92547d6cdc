#pragma once

#include <filesystem>
#include <mutex>
#include <string>

namespace vantor {

// One log file. Until it is named (by xEscolher) lines are dropped.
// Each line, "AAAA-MM-DD hh:mm:ss [nivel] texto\n" masked by xaSanitizarLog,
// is appended with the file opened and closed for it (owner-only, created
// when missing, never written through a link put in its place); a file over
// 1 MiB is first renamed to "log.anterior.txt" in its folder, replacing an
// older one. All of it under the object's own mutex, the innermost lock of
// the program: any thread may log while holding its own locks. Failures lose
// the line silently.
class ArquivoLog {
 public:
  ArquivoLog() = default;
  ArquivoLog(const ArquivoLog&) = delete;
  ArquivoLog& operator=(const ArquivoLog&) = delete;

  // Names the file, under the mutex: the next line goes to it. May be called
  // again to switch files; an empty path stops the writing (lines dropped).
  void xEscolher(const std::filesystem::path& arquivo);
  // The file named (empty before).
  std::filesystem::path xoCaminho() const;
  // One line at that level ("info", "aviso", "erro").
  void xGravar(const char* nivel, const std::string& texto) noexcept;

 private:
  mutable std::mutex trava;
  std::filesystem::path arquivo;
};

// Makes the path the process's log file (ArquivoLog::xEscolher): chosen by
// the program's start-up before anything logs; may be called again to switch
// files, from any thread. Writes nothing.
void xIniciarLog(const std::filesystem::path& arquivo);
// The process's log file (empty while none is chosen).
std::filesystem::path xoCaminhoLog();
// The same for a signal handler: async-signal-safe, no lock, no allocation.
// The process's current log file as a zero-terminated path, or null while
// none is chosen; the text stays valid until the process ends, also after
// a later switch.
const char* xaCaminhoLogSinal() noexcept;

// One line of the process's log per call (see ArquivoLog).
void xLogInfo(const std::string& texto);
void xLogAviso(const std::string& texto);
void xLogErro(const std::string& texto);

// The text as it reaches the file: "dpapi:" and what follows it up to a blank
// or LF becomes "dpapi:[oculto]", a run of 32 or more hexadecimal digits
// becomes "[oculto]", bytes 0x00..0x1F other than TAB become blanks, and a
// result over 2000 bytes is cut to 2000 bytes followed by "...".
std::string xaSanitizarLog(const std::string& texto);

}  // namespace vantor
