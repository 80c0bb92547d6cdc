#pragma once

// Waiting inside window tests. Every wait pumps the toolkit's events (so the
// windows, timers and deferred calls under test keep running) until a
// condition holds or a time limit passes; nothing ever sleeps a fixed time.

#include <wx/string.h>

#include <chrono>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

class wxWindow;

namespace vantor::testes {

class ServidorTeste;

inline constexpr std::chrono::milliseconds kEsperaPadraoGui{30000};

// Handles every event that is ready now (toolkit, deferred calls, idle).
void xBombearEventos();
// Pumps until `condicao` is true (checked after each round of events); false
// when the limit passed first.
bool xlEsperarAte(const std::function<bool()>& condicao,
                  std::chrono::milliseconds limite = kEsperaPadraoGui);
// Pumps for that long whatever happens: for checking that something does NOT
// happen within a window of time (a deadline that must not fire early).
void xBombearDurante(std::chrono::milliseconds tempo);

// The client's message of that "tipo" (any when empty), number >= desde in
// the server's list, waited for while the toolkit keeps running; null when it
// did not come in time. `desde` becomes the index after the one found.
nlohmann::json xoEsperarMensagemGui(ServidorTeste& servidor, const std::string& tipo,
                                    std::size_t& desde,
                                    std::chrono::milliseconds limite = kEsperaPadraoGui);

// The first window under `raiz` (itself included), depth first, whose label
// is exactly the text; null when none.
wxWindow* xoAcharPorRotulo(wxWindow* raiz, const wxString& rotulo);
// Sends the click a user's press gives to a button (wxButton,
// wxBitmapButton, wxToggleButton) through the toolkit's event, without
// moving the pointer: tests running side by side on one display do not meet.
// False when the window is not an enabled, shown button.
bool xlClicar(wxWindow* botao);

}  // namespace vantor::testes
