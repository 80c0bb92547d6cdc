/*
 * Keeps the toolkit running while a test waits. xBombearEventos drains what is ready, xlEsperarAte
 * alternates that with checks of a condition, and the timed and message waits are conditions
 * handed to it. The button helpers deliver their events synchronously, so handlers have run by the
 * time they return.
 */
#include "testes/comum/gui/EsperaGui.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/evtloop.h>
#include <wx/tglbtn.h>
#include <wx/window.h>

#include "testes/comum/ServidorTeste.h"

namespace vantor::testes {

namespace {

using Relogio = std::chrono::steady_clock;

wxEventLoopBase* xoLaco() {
  wxEventLoopBase* laco = wxEventLoopBase::GetActive();
  return laco;
}

}  // namespace

// Does nothing without an active event loop. A round that finds no event, no deferred call and no
// further idle work ends the pumping.
void xBombearEventos() {
  wxEventLoopBase* laco = xoLaco();
  if (laco == nullptr || wxTheApp == nullptr) return;
  // A bounded number of rounds: a window that keeps posting to itself must
  // not hang the test here.
  for (int rodada = 0; rodada < 100; ++rodada) {
    bool houve = false;
    while (laco->Pending()) {
      laco->Dispatch();
      houve = true;
    }
    if (wxTheApp->HasPendingEvents()) {
      wxTheApp->ProcessPendingEvents();
      houve = true;
    }
    if (wxTheApp->ProcessIdle()) houve = true;
    if (!houve) break;
  }
}

bool xlEsperarAte(const std::function<bool()>& condicao, std::chrono::milliseconds limite) {
  const auto fim = Relogio::now() + limite;
  for (;;) {
    xBombearEventos();
    // Tested before the deadline, so a condition that came true during the last pump still counts
    // and a zero limit gets one check.
    if (condicao()) return true;
    if (Relogio::now() >= fim) return false;
    // Blocks until the toolkit has something to do, at most 10 ms, so that
    // conditions outside the toolkit (a server, a thread) are seen soon.
    if (wxEventLoopBase* laco = xoLaco()) laco->DispatchTimeout(10);
  }
}

void xBombearDurante(std::chrono::milliseconds tempo) {
  const auto fim = Relogio::now() + tempo;
  // The extra second leaves the end to the condition, not to the limit.
  xlEsperarAte([&] { return Relogio::now() >= fim; }, tempo + std::chrono::seconds(1));
}

nlohmann::json xoEsperarMensagemGui(ServidorTeste& servidor, const std::string& tipo,
                                    std::size_t& desde, std::chrono::milliseconds limite) {
  nlohmann::json achada;
  xlEsperarAte(
      [&] {
        const auto mensagens = servidor.xoMensagensCliente(desde);
        for (std::size_t i = 0; i < mensagens.size(); ++i) {
          const auto& m = mensagens[i];
          if (tipo.empty() || (m.is_object() && m.contains("tipo") && m["tipo"] == tipo)) {
            achada = m;
            // Moves past the match and the messages skipped before it: with desde 4 and a match at
            // i = 2, message 6 was found and desde becomes 7.
            desde += i + 1;
            return true;
          }
        }
        return false;
      },
      limite);
  return achada;
}

wxWindow* xoAcharPorRotulo(wxWindow* raiz, const wxString& rotulo) {
  if (raiz == nullptr) return nullptr;
  if (raiz->GetLabel() == rotulo) return raiz;
  for (wxWindow* filha : raiz->GetChildren()) {
    if (wxWindow* achada = xoAcharPorRotulo(filha, rotulo)) return achada;
  }
  return nullptr;
}

bool xlClicar(wxWindow* botao) {
  if (botao == nullptr || !botao->IsEnabled() || !botao->IsShownOnScreen()) return false;
  if (auto* alternar = dynamic_cast<wxToggleButton*>(botao)) {
    // SetValue sends no event, so the state is flipped first and the event then carries the new
    // value, as after a real press.
    alternar->SetValue(!alternar->GetValue());
    wxCommandEvent evento(wxEVT_TOGGLEBUTTON, botao->GetId());
    evento.SetEventObject(botao);
    evento.SetInt(alternar->GetValue() ? 1 : 0);
    botao->GetEventHandler()->ProcessEvent(evento);
    return true;
  }
  if (dynamic_cast<wxAnyButton*>(botao) == nullptr) return false;
  wxCommandEvent evento(wxEVT_BUTTON, botao->GetId());
  evento.SetEventObject(botao);
  botao->GetEventHandler()->ProcessEvent(evento);
  return true;
}

}  // namespace vantor::testes
