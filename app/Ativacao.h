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

// The enrolment the start uses. Until the enrolment dialog exists it is a
// placeholder that enrols nothing (the start then ends as "ativação
// cancelada"); the dialog installs itself with xDefinirAtivacao.
FuncaoAtivacao xoAtivacao();
void xDefinirAtivacao(FuncaoAtivacao funcao);

}  // namespace vantor
