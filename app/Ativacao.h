#pragma once

// Enrolment of this computer at start-up, when suporte.ini holds none.

class wxWindow;

namespace vantor {

struct ConfigFabrica;
class ConfiguracaoLocal;

// Runs the enrolment modally; true when it ended with the computer enrolled
// (the configuration then holds the new token).
using FuncaoAtivacao = bool (*)(wxWindow* pai, const ConfigFabrica& fabrica,
                                ConfiguracaoLocal& config);

// The enrolment the start uses: the enrolment dialog (JanelaAtivacao) unless
// another function was set with xDefinirAtivacao (null restores the dialog).
FuncaoAtivacao xoAtivacao();
void xDefinirAtivacao(FuncaoAtivacao funcao);

// The enrolment dialog run modally.
bool xlAtivarPelaJanela(wxWindow* pai, const ConfigFabrica& fabrica, ConfiguracaoLocal& config);

}  // namespace vantor
