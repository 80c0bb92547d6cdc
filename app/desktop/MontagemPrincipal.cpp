#include "app/desktop/MontagemPrincipal.h"

#include <wx/app.h>

#include "app/sessao/SessaoSuporte.h"
#include "contratante/Plataforma.h"
#include "dialogos/AgendaWx.h"
#include "dialogos/ThreadUi.h"
#include "servidor/TransporteWs.h"

namespace vantor {

void xCompletarAmbiente(DependenciasJanela& dependencias) {
  // The program's one agenda, on its one clock: the session's tick, the
  // parts' and their dialogs' callbacks (the application keeps a copy, so
  // that it outlives every window), unless a test brings its own.
  if (!dependencias.agenda) dependencias.agenda = xoCriarAgendaWx(dependencias.relogio.get());
  if (!dependencias.sequencias) dependencias.sequencias = std::make_shared<Sequencias>();
}

MontagemPrincipal::MontagemPrincipal(const ConfigFabrica& fabrica, ConfiguracaoLocal& config,
                                     DependenciasJanela dependencias) {
  xExigirThreadUi("MontagemPrincipal");
  xCompletarAmbiente(dependencias);
  agenda = dependencias.agenda;
  Relogio& relogio = dependencias.relogio.get();
  // The connection's transport, libcurl's, measured on the connection's clock.
  Relogio* relogioWs = dependencias.relogioWs != nullptr ? dependencias.relogioWs : &relogio;
  if (!dependencias.criarTransporteWs) {
    dependencias.criarTransporteWs = [relogioWs] {
      return xoTransporteWsCurl(ClienteWs::kLimiteMensagemRecebida, *relogioWs);
    };
  }
  // The stages the shut-down must not cut short are the ones the platform's
  // update code registers.
  if (!dependencias.etapasInadiaveis && dependencias.plataforma != nullptr) {
    dependencias.etapasInadiaveis = std::shared_ptr<EtapasInadiaveis>(
        &dependencias.plataforma->xoEtapasInadiaveis(), [](EtapasInadiaveis*) {});
  }
  // The session posts through the application's queue: it is no window.
  sessao = std::make_unique<SessaoSuporte>(fabrica, config, dependencias,
                                           std::make_unique<PostagemUi>(wxTheApp), *agenda);
  janela = new JanelaPrincipal(fabrica, config, *sessao, dependencias);
  if (dependencias.criarComplementos) {
    sessao->xDefinirComplementos(dependencias.criarComplementos(*sessao, *janela, *janela));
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
  agenda.reset();
}

}  // namespace vantor
