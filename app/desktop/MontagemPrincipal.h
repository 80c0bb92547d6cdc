#pragma once

// The composition root, the one place that puts the program together: on the
// clock it is given it makes the one agenda (the toolkit's), the posting to
// the UI thread, the connection's transport and the link to the platform's
// stages not to be cut short, and with them the support session, the main
// window that shows it and the parts plugged into both (the list it is
// given), in that order, each handed what it takes by constructor. It owns
// the agenda and the session; the window belongs to the toolkit (destroyed
// when it closes) and ends the session as it goes. The application
// (AppSuporte) builds through here with the program's choices
// (xoDependenciasPrograma: the devices, the engines and the list of parts),
// the window's tests with doubles. UI thread only.

#include <wx/frame.h>
#include <wx/weakref.h>

#include <memory>

#include "app/janelas/DependenciasJanela.h"
#include "app/janelas/JanelaPrincipal.h"
#include "base/Agenda.h"
#include "base/Fabrica.h"

namespace vantor {

class ConfiguracaoLocal;
class SessaoSuporte;

// Fills what `dependencias` lack and the root makes: the parts' agenda (the
// toolkit's, on their clock) and the sequences. The application calls it
// before the root too, for the enrolment dialog of the first start.
void xCompletarAmbiente(DependenciasJanela& dependencias);

class MontagemPrincipal {
 public:
  // Builds everything and starts the session (connection, engine, tick).
  MontagemPrincipal(const ConfigFabrica& fabrica, ConfiguracaoLocal& config,
                    DependenciasJanela dependencias);
  // The window (when the toolkit has not destroyed it yet: its deletion may
  // still be pending as the event loop ends), the session, then the agenda.
  ~MontagemPrincipal();
  MontagemPrincipal(const MontagemPrincipal&) = delete;
  MontagemPrincipal& operator=(const MontagemPrincipal&) = delete;

  JanelaPrincipal& xoJanela() { return *janela; }
  SessaoSuporte& xoSessao() { return *sessao; }
  // The one agenda, for an owner that must keep it beyond the windows.
  std::shared_ptr<Agenda> xoAgenda() const { return agenda; }

 private:
  std::shared_ptr<Agenda> agenda;
  std::unique_ptr<SessaoSuporte> sessao;
  wxWeakRef<JanelaPrincipal> janela;
};

}  // namespace vantor
