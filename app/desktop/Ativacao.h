#pragma once

// Enrolment of this computer at start-up, when suporte.ini holds none.

class wxWindow;

namespace vantor {

struct ConfigFabrica;
class ConfiguracaoLocal;
class Agenda;
struct Sequencias;

// The enrolment dialog (JanelaAtivacao) run modally on the composition
// root's agenda and sequences; true when it ended with the computer enrolled
// (the configuration then holds the new token).
bool xlAtivarPelaJanela(wxWindow* pai, const ConfigFabrica& fabrica, ConfiguracaoLocal& config,
                        Agenda& agenda, Sequencias& sequencias);

}  // namespace vantor
