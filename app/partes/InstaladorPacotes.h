#pragma once

// The desktop's package service, which installs a Debian package of this
// program that the self-update downloaded, for a packaged install. Here
// PackageKit over the system bus (app/desktop/InstaladorPackageKit.h), whose polkit
// asks the administrator; one double in testes/app.
//
// Thread rules: xoInstalar blocks until the service is done (the
// administrator's answer and the installation may take minutes): it runs on
// the task worker, one call at a time. The object may be built on any thread.

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>

namespace vantor {

enum class ResultadoInstalacao {
  instalado,   // the package is installed
  recusado,    // the administrator did not authorise it (or closed the question)
  semAutenticador,  // the password was needed, but no authentication agent could ask it
  semServico,  // no package service answers on this machine
  falhou,      // the service ran and failed, or the install was cancelled
};

class InstaladorPacotes {
 public:
  virtual ~InstaladorPacotes() = default;

  // Installs the package file `arquivo` (an absolute path the service can
  // read). `progresso`, when given, gets the service's percentages (0..100);
  // `cancelar`, when it becomes true, asks the service to stop and the result
  // is falhou. Every result but instalado fills erro with the reason.
  virtual ResultadoInstalacao xoInstalar(const std::filesystem::path& arquivo,
                                         const std::atomic<bool>* cancelar,
                                         const std::function<void(int)>& progresso,
                                         std::string& erro) = 0;
};

}  // namespace vantor
