#include "app/desktop/MontagemPrincipal.h"

#include <wx/app.h>

#include "app/sessao/SessaoSuporte.h"
#include "dialogos/AgendaWx.h"
#include "dialogos/ThreadUi.h"

namespace vantor {

void xCompletarAmbiente(DependenciasJanela& dependencias) {
  // The parts' and their dialogs' agenda, on the session's clock: the
  // toolkit's unless the caller brings one (the application keeps its own
  // copy, so that it outlives every window).
  if (!dependencias.agenda) dependencias.agenda = xoCriarAgendaWx(dependencias.relogio.get());
  if (!dependencias.sequencias) dependencias.sequencias = std::make_shared<Sequencias>();
}

MontagemPrincipal::MontagemPrincipal(const ConfigFabrica& fabrica, ConfiguracaoLocal& config,
                                     DependenciasJanela dependencias) {
  xExigirThreadUi("MontagemPrincipal");
  xCompletarAmbiente(dependencias);
  agenda = dependencias.agenda;
  // The session's heartbeat runs on real time whatever clock its deadlines
  // read (a test's clock moves only when told; the tick must go on).
  agendaTique = xoCriarAgendaWx(xoRelogioSistema());
  // The session posts through the application's queue: it is no window.
  sessao = std::make_unique<SessaoSuporte>(fabrica, config, dependencias,
                                           std::make_unique<PostagemUi>(wxTheApp), *agendaTique);
  janela = new JanelaPrincipal(fabrica, config, *sessao, dependencias);
  if (dependencias.criarComplementos) {
    sessao->xDefinirComplementos(dependencias.criarComplementos(*sessao, *janela));
  }
  // The window's construction ends here, with its parts: the systems' tabs.
  janela->xMontarAbasDosSistemas();
  sessao->xIniciar();
  janela->xAtualizarStatus();
  janela->xAtualizarAtendentes();
}

MontagemPrincipal::~MontagemPrincipal() {
  if (JanelaPrincipal* restante = janela.get()) delete restante;
  sessao.reset();
  agendaTique.reset();
  agenda.reset();
}

}  // namespace vantor
