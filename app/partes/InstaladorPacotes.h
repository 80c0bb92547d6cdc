#pragma once

// What installs a Debian package of this program that the self-update
// downloaded, for a packaged install: the package's own installer run as
// root through pkexec (app/partes/InstaladorAjudante.h), polkit asking the
// administrator; one double in testes/app.
//
// Thread rules: xoInstalar blocks until the service is done (the
// administrator's answer and the installation may take minutes): it runs on
// the task worker, one call at a time. The object may be built on any thread.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace vantor {

enum class ResultadoInstalacao {
  instalado,   // the package is installed
  recusado,    // the administrator did not authorise it (or closed the question)
  semAutenticador,  // the password was needed, but no authentication agent could ask it
  semServico,  // nothing on this machine can install it (no pkexec, no installer)
  falhou,      // refused by the installer's checks, not installed, or cancelled
  diferente,   // installed, but what is installed is not the checked package
};

// The downloaded package and what it was checked against.
struct PacoteBaixado {
  std::filesystem::path arquivo;  // absolute, in the user's package folder
  std::int64_t tamanho = 0;
  std::string sha256;             // lower-case hexadecimal
  std::string versao;             // the published version ("1.2.2")
};

class InstaladorPacotes {
 public:
  virtual ~InstaladorPacotes() = default;

  // Installs `pacote` only when it is, as installed, the package checked.
  // `progresso`, when given, gets percentages (0..100); `cancelar`, when it
  // becomes true before the administrator answered, stops and the result is
  // falhou. Every result but instalado fills erro with the reason.
  virtual ResultadoInstalacao xoInstalar(const PacoteBaixado& pacote,
                                         const std::atomic<bool>* cancelar,
                                         const std::function<void(int)>& progresso,
                                         std::string& erro) = 0;
};

}  // namespace vantor
