// The chat session as the window hands it to its logic (ConversaChat), and
// the input: its counter and its keys.

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "base/Validacao.h"
#include "chat/janela/JanelaChat.h"
#include "dialogos/ThreadUi.h"

namespace vantor {

void JanelaChat::xIniciarSessao(std::int64_t novoChamadoId, const std::string& nome) {
  xExigirThreadUi("JanelaChat::xIniciarSessao");
  conversa->xIniciarSessao(novoChamadoId, nome);
}

void JanelaChat::xEncerrarSessao() {
  xExigirThreadUi("JanelaChat::xEncerrarSessao");
  conversa->xEncerrarSessao();
}

void JanelaChat::xDefinirConexao(bool autenticado) {
  xExigirThreadUi("JanelaChat::xDefinirConexao");
  conversa->xDefinirConexao(autenticado);
}

void JanelaChat::xAoHistorico(const std::vector<MensagemChat>& lista) {
  xExigirThreadUi("JanelaChat::xAoHistorico");
  conversa->xAoHistorico(lista);
}

void JanelaChat::xAoMensagem(const MensagemChat& item) {
  xExigirThreadUi("JanelaChat::xAoMensagem");
  conversa->xAoMensagem(item);
}

void JanelaChat::xTrocarAtendente(const std::string& nome) {
  xExigirThreadUi("JanelaChat::xTrocarAtendente");
  conversa->xTrocarAtendente(nome);
}

void JanelaChat::xAoErroServidor(const std::string& texto) {
  xExigirThreadUi("JanelaChat::xAoErroServidor");
  conversa->xAoErroServidor(texto);
}

void JanelaChat::xEnviar() {
  if (conversa->xlEnviar(entrada->GetValue().utf8_string())) entrada->Clear();
}

void JanelaChat::xAoTextoDigitado(wxCommandEvent& evento) {
  evento.Skip();
  xAtualizarContador();
}

void JanelaChat::xAtualizarContador() {
  const unsigned n = xnCaracteresUtf8(entrada->GetValue().utf8_string());
  textoAjuda = wxString::FromUTF8("Enter envia; Shift+Enter quebra a linha.   " +
                                  std::to_string(n) + "/" + std::to_string(kMaximoCaracteres));
  rotuloAjuda->SetForegroundColour(
      n > static_cast<unsigned>(kMaximoCaracteres) ? xoCorErro() : GetForegroundColour());
  xQuebrarRotulos();
}

void JanelaChat::xAoTecla(wxKeyEvent& evento) {
  const int tecla = evento.GetKeyCode();
  const int mods = evento.GetModifiers();
  if (tecla == WXK_RETURN || tecla == WXK_NUMPAD_ENTER) {
    if (evento.ShiftDown()) {
      entrada->WriteText("\n");
    } else {
      xEnviar();
    }
    return;
  }
  if ((tecla == 'V' && mods == wxMOD_CONTROL) || (tecla == WXK_INSERT && mods == wxMOD_SHIFT)) {
    if (xlColarImagem()) return;
  }
  evento.Skip();
}

void JanelaChat::xAoColar(wxClipboardTextEvent& evento) {
  if (xlColarImagem()) return;
  evento.Skip();
}

}  // namespace vantor
