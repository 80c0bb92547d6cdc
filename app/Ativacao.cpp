/*
 * Keeps the enrolment function in a function-local static that starts as the dialog and can be
 * replaced.
 */
#include "app/Ativacao.h"

#include "app/JanelaAtivacao.h"
#include "base/Configuracao.h"

namespace vantor {

namespace {

FuncaoAtivacao& xoFuncao() {
  static FuncaoAtivacao funcao = &xlAtivarPelaJanela;
  return funcao;
}

}  // namespace

bool xlAtivarPelaJanela(wxWindow* pai, const ConfigFabrica& fabrica, ConfiguracaoLocal& config) {
  JanelaAtivacao janela(pai, fabrica, config);
  // Closing with OK is not enough: the configuration must also say it is enrolled.
  return janela.ShowModal() == wxID_OK && config.ativado;
}

FuncaoAtivacao xoAtivacao() { return xoFuncao(); }

void xDefinirAtivacao(FuncaoAtivacao funcao) {
  xoFuncao() = funcao != nullptr ? funcao : &xlAtivarPelaJanela;
}

}  // namespace vantor
