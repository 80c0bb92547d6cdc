#pragma once

// The application object: decides the mode from the command line and, for
// the interactive client, runs the start-up (log, options, one copy per user,
// toolkit and HTTP library, factory configuration, temporary folder,
// suporte.ini, enrolment) and creates the main window.

#include <wx/app.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/Catalogo.h"

class wxSingleInstanceChecker;

namespace vantor {

class Agenda;
class AvisoEncerramento;
class ConfiguracaoLocal;
class MontagemPrincipal;
struct DependenciasJanela;

// The main window's dependencies as the program chooses them (required).
using CriadorDependenciasJanela = std::function<DependenciasJanela()>;

class AppSuporte : public wxApp {
 public:
  // `catalogo`: the maker's systems, carried by the local configuration to
  // the window.
  AppSuporte(CriadorDependenciasJanela dependencias, Catalogo catalogo);
  ~AppSuporte() override;

  // The toolkit's start; when it cannot open the display, says so on the
  // error output and in the log and ends the process with 1.
  bool Initialize(int& argc, wxChar** argv) override;
  bool OnInit() override;
  int OnExit() override;

  // Reads the options (from the first argument to the last); always true.
  bool xlProcessarArgumentos();

 private:
  bool xlOutraCopiaRodando();
  void xAoSinalEncerramento(int sinal);

  const Catalogo catalogo;
  std::int64_t pidAguardar = 0;
  bool iniciarNaBandeja = false;
  std::unique_ptr<wxSingleInstanceChecker> instanciaUnica;
  std::unique_ptr<ConfiguracaoLocal> config;
  bool curlIniciado = false;
  // SIGTERM / SIGHUP came: a start still under way stops before the window.
  bool sinalRecebido = false;
  std::unique_ptr<AvisoEncerramento> avisoEncerramento;
  // The main window's session and agenda (the window is the toolkit's); gone
  // in OnExit, after the window.
  std::unique_ptr<MontagemPrincipal> montagem;
  std::vector<std::string> argumentos;  // UTF-8, without the program's name
  CriadorDependenciasJanela dependencias;
  // The windows' agenda: it outlives them all (the application is deleted
  // after the last window).
  std::shared_ptr<Agenda> agenda;
};

// The process entry: toolkit assertions off, its log at the information
// level, then the toolkit's own entry with AppSuporte, whose main window is
// built with `dependencias` on `catalogo`; returns the exit code.
int xnExecutarApp(int argc, char** argv, CriadorDependenciasJanela dependencias,
                  const Catalogo& catalogo);

}  // namespace vantor
