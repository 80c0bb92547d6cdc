#pragma once

#include "tela/SessaoPortal.h"
#include "tela/wayland/TelaLocalWayland.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vantor {

// What a Wayland screen, its captures and its injectors share: the sessions
// of the shares in progress (newest last), and for the support call in
// service the share the customer granted in it or her answer that holds;
// and what a new share is made with.
//
// Threads: any; everything under the one mutex.
struct EstadoWayland {
  EstadoWayland(OpcoesTelaWayland o, std::shared_ptr<SequenciaGlib> g, Relogio& r)
      : opcoes(std::move(o)), glib(std::move(g)), relogio(r) {}

  void xRegistrar(const std::shared_ptr<SessaoPortal>& s) {
    std::lock_guard<std::mutex> trava(mutex);
    sessoes.erase(std::remove_if(sessoes.begin(), sessoes.end(),
                                 [](const std::weak_ptr<SessaoPortal>& w) { return w.expired(); }),
                  sessoes.end());
    sessoes.push_back(s);
  }

  // The newest share that runs, or null.
  std::shared_ptr<SessaoPortal> xoSessaoAtual() {
    std::lock_guard<std::mutex> trava(mutex);
    for (auto it = sessoes.rbegin(); it != sessoes.rend(); ++it) {
      std::shared_ptr<SessaoPortal> s = it->lock();
      if (s && !s->xlEncerrada() && !s->xoFluxos().empty()) return s;
    }
    return nullptr;
  }

  // The call in service changed: the share it kept closes, a refusal it
  // held is forgotten.
  void xDefinirChamado(std::int64_t id) {
    std::shared_ptr<SessaoPortal> fechar;
    {
      std::lock_guard<std::mutex> trava(mutex);
      if (id == chamado) return;
      chamado = id;
      fechar = std::move(sessaoChamado);
      sessaoChamado.reset();
      recusaChamado.clear();
    }
    if (fechar) fechar->xFechar();
  }

  // For a new capture: the share granted in this call while it runs (null
  // when there is none); `recusa` the reason that holds when the customer
  // refused or stopped the share in this call.
  std::shared_ptr<SessaoPortal> xoSessaoDoChamado(std::string& recusa) {
    std::lock_guard<std::mutex> trava(mutex);
    if (sessaoChamado && sessaoChamado->xlEncerrada()) {
      // Stopped by the customer (or the portal) between two captures.
      sessaoChamado.reset();
      recusaChamado = SessaoPortal::kErroEncerrado;
    }
    recusa = recusaChamado;
    return sessaoChamado;
  }

  // A share the customer has just granted: kept for the call when one is in
  // service (true), else the capture owns it.
  bool xlGuardarNoChamado(const std::shared_ptr<SessaoPortal>& s) {
    std::lock_guard<std::mutex> trava(mutex);
    if (chamado == 0) return false;
    sessaoChamado = s;
    return true;
  }

  bool xlDoChamado(const std::shared_ptr<SessaoPortal>& s) {
    std::lock_guard<std::mutex> trava(mutex);
    return s && s == sessaoChamado;
  }

  // A share over for good (`s` may be null when none was made): the call
  // lets it go, and a refusal or the customer's stop holds for the call.
  void xTerminado(const std::shared_ptr<SessaoPortal>& s, const std::string& porque) {
    std::lock_guard<std::mutex> trava(mutex);
    if (s && s == sessaoChamado) sessaoChamado.reset();
    if (chamado != 0 && (porque == SessaoPortal::kErroRecusado || porque == SessaoPortal::kErroEncerrado))
      recusaChamado = porque;
  }

  // The desktop's primary monitor as XWayland has it (read when a share
  // is granted): the principal among the shared streams.
  void xDefinirPrincipal(const MonitorTela& m) {
    std::lock_guard<std::mutex> trava(mutex);
    principal = m;
  }
  MonitorTela xoPrincipal() {
    std::lock_guard<std::mutex> trava(mutex);
    return principal;
  }

  const OpcoesTelaWayland opcoes;
  // The portal sessions' GLib sequence and clock.
  const std::shared_ptr<SequenciaGlib> glib;
  Relogio& relogio;
  std::mutex mutex;
  std::vector<std::weak_ptr<SessaoPortal>> sessoes;
  std::int64_t chamado = 0;
  std::shared_ptr<SessaoPortal> sessaoChamado;
  std::string recusaChamado;
  MonitorTela principal;
};

}  // namespace vantor
