#pragma once

// The real executable as a user meets it: SuporteVantorTeste (SuporteVantor
// built against the local support server on a fixed loopback port) started
// with XDG folders of its own, on the test script's display. Tests check it
// from outside: its log, its windows on the X display, its exit status.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "testes/tela/x11/XvfbProprio.h"

namespace vantor::testes {

class ServidorTeste;

// Time limits for the program under test on a busy machine: caps, not waits.
// One step of the program (its start, a window shown or gone, a line in its
// log): the sanitized program's start alone took over 15 s at load ~60.
inline constexpr std::chrono::seconds kEsperaPrograma{90};
// Its end, from the signal or the close: the shut-down, then the sanitizer's
// leak check at exit, which symbolises the stacks of the toolkit's leaked
// blocks to match them to the suppressions: half a second of CPU, 16 s at
// load ~40 (4 s without symbols) and over a minute at load ~60.
inline constexpr std::chrono::seconds kEsperaFimPrograma{180};

class ProgramaTeste {
 public:
  // A fresh home: XDG_CONFIG_HOME, XDG_DATA_HOME and XDG_CACHE_HOME in a new
  // folder, and a private X server (Xvfb) so that no other test's windows
  // share its screen. This process takes the same variables (DISPLAY
  // included: X queries of the test go to that server, while its own toolkit
  // stays where it started) so that what it prepares is what the program sees.
  ProgramaTeste();
  // Kills every copy still running and removes the folder.
  ~ProgramaTeste();
  ProgramaTeste(const ProgramaTeste&) = delete;
  ProgramaTeste& operator=(const ProgramaTeste&) = delete;

  // Writes an enrolled suporte.ini (test token, customer 7), with the start
  // with the session answered (off) unless `responderInicio` is false (the
  // first start then asks).
  bool xlAtivar(std::string& erro, bool responderInicio = true);
  // Starts a copy with these arguments; its pid, or -1.
  pid_t xnIniciar(const std::vector<std::string>& argumentos);
  // The same with another copy of the executable.
  pid_t xnIniciar(const std::filesystem::path& programa,
                  const std::vector<std::string>& argumentos);
  // Waits (pumping the toolkit) for that copy to end; false when it still
  // runs at the limit. `status` as waitpid gives it.
  bool xlEsperarFim(pid_t pid, int& status, std::chrono::milliseconds limite = kEsperaFimPrograma);
  // Whether that copy has ended, with its `status`, without waiting (an
  // ended copy is reaped here and its status kept for the calls after).
  bool xlTerminou(pid_t pid, int& status);
  // For a failure's message: "o programa ainda roda", or how it ended.
  std::string xaEstado(pid_t pid);
  // Waits (pumping the toolkit) until `condicao` holds; a copy that ends on
  // the way (no display, for one) ends the wait at once. Whether it holds.
  bool xlEsperarEnquantoRoda(pid_t pid, const std::function<bool()>& condicao,
                             std::chrono::milliseconds limite = kEsperaPrograma);
  // The log as it stands ("" without one).
  std::string xaLog() const;
  // Waits until the log holds the text.
  bool xlEsperarNoLog(const std::string& trecho,
                      std::chrono::milliseconds limite = kEsperaPrograma) const;
  // How many times the log holds the text.
  int xnNoLog(const std::string& trecho) const;
  // Waits (pumping the toolkit) until the main window shows on the display.
  bool xlEsperarJanela(std::chrono::milliseconds limite = kEsperaPrograma) const;
  // Starts a copy without arguments and waits for its main window; its pid.
  // The test fails (not fatally) when it does not start or show.
  pid_t xnIniciarVisivel();
  // Starts a second copy without arguments while one runs: true when it
  // ended by itself (no message box kept it) and logged once that the other
  // copy is open; false with the reason in the test's failure otherwise.
  bool xlSegundaCopiaCede();
  // Waits until the server got the program's login: that message, or null
  // at the limit.
  nlohmann::json xoEsperarLogin(ServidorTeste& servidor,
                                std::chrono::milliseconds limite = kEsperaPrograma) const;

  bool xlPronto() const { return !pasta.empty() && xvfb && !xvfb->xaNome().empty(); }
  // Starts a notification-area host (trayer) on the private display and
  // waits until it serves; ended with the rest.
  bool xlIniciarBandeja();
  // Starts a window manager (openbox: frames, minimise, activation) on the
  // private display and waits until it manages it; ended with the rest.
  bool xlIniciarGerenciadorJanelas();

  // Copies started from here on run with the toolkit's accessibility bridge
  // (else NO_AT_BRIDGE=1).
  bool comAcessibilidade = false;
  std::filesystem::path pasta;       // the home
  std::filesystem::path pastaDados;  // <config>/SuporteVantor

 private:
  std::vector<pid_t> iniciados;
  std::map<pid_t, int> fins;  // copies reaped: their waitpid status
  std::unique_ptr<XvfbProprio> xvfb;
  pid_t bandeja = -1;
  pid_t gerenciador = -1;
};

// The main window's title.
inline const char* kTituloJanela = "Suporte Sistemas Vantor";

}  // namespace vantor::testes
