/*
 * Runs the enrolment dialog modally and reports success only when it closed with OK and the
 * configuration is marked activated; either alone gives false.
 */
#include "app/desktop/Ativacao.h"

#include "app/janelas/JanelaAtivacao.h"
#include "base/Configuracao.h"

namespace vantor {

bool xlAtivarPelaJanela(wxWindow* pai, const ConfigFabrica& fabrica, ConfiguracaoLocal& config,
                        Agenda& agenda, Sequencias& sequencias) {
  JanelaAtivacao janela(pai, fabrica, config, agenda, sequencias);
  return janela.ShowModal() == wxID_OK && config.ativado;
}

}  // namespace vantor
