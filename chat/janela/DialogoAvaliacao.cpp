/*
 * Asks for a rating of one to five stars and an optional comment in a modal dialog. Clicks and
 * keys all lead to xEscolher, which stores the rating, and both it and typing in the comment lead
 * to xAtualizar, which derives the stars, hint, counter and the send button from the current
 * rating and text. The caller reads the rating and comment from the dialog once it is closed.
 */
#include "chat/janela/DialogoAvaliacao.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>

#include "base/Validacao.h"
#include "dialogos/ThreadUi.h"

namespace vantor {

namespace {

// Only the counter's text uses this number; xlPrepararComentarioAvaliacao decides whether a
// comment is accepted, so the two limits must be kept equal.
constexpr int kMaximoComentario = 500;
const char* const kVazia = "\u2606";
const char* const kCheia = "\u2605";

}  // namespace

std::string DialogoAvaliacao::xaNome(int nota) {
  static const char* const Nomes[] = {"", "péssimo", "ruim", "regular", "bom", "ótimo"};
  // The clamp keeps the index inside the six names: -1 gives "" and 9 gives "ótimo".
  return Nomes[std::clamp(nota, 0, 5)];
}

DialogoAvaliacao::DialogoAvaliacao(wxWindow* pai, const std::string& nomeAtendente,
                                   const wxColour& corDestaque)
    : wxDialog(pai, wxID_ANY, wxString::FromUTF8("Avaliar o atendimento"), wxDefaultPosition,
               wxDefaultSize, wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX, "dialog"),
      corDestaque(corDestaque) {
  xExigirThreadUi("DialogoAvaliacao::DialogoAvaliacao");
  auto* vertical = new wxBoxSizer(wxVERTICAL);

  auto* pergunta = new wxStaticText(
      this, wxID_ANY, wxString::FromUTF8("Como foi o atendimento com " + nomeAtendente + "?"));
  wxFont fontePergunta = GetFont();
  fontePergunta.SetWeight(wxFONTWEIGHT_BOLD);
  fontePergunta.SetPointSize(fontePergunta.GetPointSize() + 2);
  pergunta->SetFont(fontePergunta);
  pergunta->Wrap(380);
  vertical->Add(pergunta, 0, wxALL, 12);

  // A font that has both star characters on Linux desktops.
  const wxFont fonteEstrela(wxFontInfo(18).FaceName("DejaVu Sans"));
  auto* linhaEstrelas = new wxBoxSizer(wxHORIZONTAL);
  for (int n = 1; n <= 5; ++n) {
    auto* estrela =
        new wxButton(this, wxID_ANY, wxString::FromUTF8(kVazia), wxDefaultPosition, wxSize(46, 46));
    estrela->SetFont(fonteEstrela);
    estrela->SetToolTip(wxString::FromUTF8(std::to_string(n) +
                                           (n == 1 ? " estrela — " : " estrelas — ") + xaNome(n)));
    // `n` is captured by value, so each button keeps its own star number after the loop ends.
    estrela->Bind(wxEVT_BUTTON, [this, n](wxCommandEvent&) { xEscolher(n); });
    linhaEstrelas->Add(estrela, 0, wxRIGHT, 4);
    estrelas.push_back(estrela);
  }
  vertical->Add(linhaEstrelas, 0, wxLEFT | wxRIGHT, 12);

  textoDica = new wxStaticText(this, wxID_ANY,
                               wxString::FromUTF8("Escolha de 1 a 5 estrelas (teclas 1 a 5)."));
  vertical->Add(textoDica, 0, wxALL, 12);
  vertical->Add(new wxStaticText(this, wxID_ANY, wxString::FromUTF8("Comentário (opcional):")), 0,
                wxLEFT | wxRIGHT, 12);
  // GTK's multi-line control has no length limit: "Enviar" stays disabled
  // above 500 characters instead.
  campoComentario = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                   wxSize(380, 80), wxTE_MULTILINE | wxTE_WORDWRAP);
  campoComentario->Bind(wxEVT_TEXT, [this](wxCommandEvent& evento) {
    evento.Skip();
    xAtualizar();
  });
  vertical->Add(campoComentario, 0, wxTOP | wxLEFT | wxRIGHT | wxEXPAND, 12);
  textoContador = new wxStaticText(this, wxID_ANY, wxEmptyString);
  vertical->Add(textoContador, 0, wxTOP | wxRIGHT | wxALIGN_RIGHT, 12);

  auto* botoes = new wxBoxSizer(wxHORIZONTAL);
  botoes->AddStretchSpacer(1);
  // The standard ids let wxDialog end the modal loop by itself, with wxID_OK or wxID_CANCEL as the
  // result; no handlers of our own are needed.
  botaoEnviar = new wxButton(this, wxID_OK, wxString::FromUTF8("Enviar"));
  botoes->Add(botaoEnviar, 0, wxRIGHT, 6);
  botoes->Add(new wxButton(this, wxID_CANCEL, wxString::FromUTF8("Agora não")), 0);
  vertical->Add(botoes, 0, wxALL | wxEXPAND, 12);

  // The char hook reaches the dialog before the focused control gets the key, so the shortcuts
  // work whichever button has the focus.
  Bind(wxEVT_CHAR_HOOK, &DialogoAvaliacao::xAoTecla, this);
  SetSizerAndFit(vertical);
  CentreOnParent(wxBOTH);
  // Starting on a star rather than in the comment field makes the number keys rate at once.
  // xAtualizar comes last because it touches all the controls built above.
  estrelas.front()->SetFocus();
  xAtualizar();
}

std::string DialogoAvaliacao::xaComentario() const {
  return campoComentario->GetValue().utf8_string();
}

void DialogoAvaliacao::xEscolher(int n) {
  // The clamp lets xAoTecla step past the ends: left from 1 asks for 0 and stays at 1, right from
  // 5 asks for 6 and stays at 5. Once chosen, a rating never returns to 0.
  nota = std::clamp(n, 1, 5);
  estrelas[static_cast<std::size_t>(nota - 1)]->SetFocus();
  xAtualizar();
}

void DialogoAvaliacao::xAtualizar() {
  for (int n = 1; n <= 5; ++n) {
    wxButton* estrela = estrelas[static_cast<std::size_t>(n - 1)];
    // All stars up to the rating are full: a rating of 3 fills 1, 2 and 3 and leaves 4 and 5 empty
    // and grey.
    estrela->SetLabel(wxString::FromUTF8(n <= nota ? kCheia : kVazia));
    estrela->SetForegroundColour(n <= nota ? corDestaque : wxColour(120, 120, 120));
  }
  // Until a star is chosen, the hint keeps the instructions set in the constructor.
  if (nota > 0) {
    textoDica->SetLabel(wxString::FromUTF8(std::to_string(nota) + " de 5 — " + xaNome(nota)));
  }
  const std::string comentario = xaComentario();
  textoContador->SetLabel(wxString::FromUTF8(std::to_string(xnCaracteresUtf8(comentario)) + "/" +
                                             std::to_string(kMaximoComentario)));
  std::string preparado;
  // Only the verdict is used here and the prepared text is dropped; xaComentario still returns the
  // comment as typed.
  botaoEnviar->Enable(nota > 0 && xlPrepararComentarioAvaliacao(comentario, preparado));
  // The new labels can differ in width, so the controls are placed again.
  Layout();
}

void DialogoAvaliacao::xAoTecla(wxKeyEvent& evento) {
  // In the comment field digits and arrows must type and move the caret, so every key is passed on
  // there.
  if (wxWindow::FindFocus() == campoComentario) {
    evento.Skip();
    return;
  }
  const int tecla = evento.GetKeyCode();
  if (tecla >= '1' && tecla <= '5') {
    xEscolher(tecla - '0');
  } else if (tecla >= WXK_NUMPAD1 && tecla <= WXK_NUMPAD5) {
    // Keypad codes are consecutive: WXK_NUMPAD3 - WXK_NUMPAD1 + 1 is 3.
    xEscolher(tecla - WXK_NUMPAD1 + 1);
  } else if (tecla == WXK_LEFT) {
    // Without a rating the arrows act as if 3 were chosen: left gives 2 and right gives 4. Handled
    // keys are not skipped, so an arrow does not also move the focus by itself.
    xEscolher(nota > 0 ? nota - 1 : 2);
  } else if (tecla == WXK_RIGHT) {
    xEscolher(nota > 0 ? nota + 1 : 4);
  } else {
    evento.Skip();
  }
}

}  // namespace vantor
