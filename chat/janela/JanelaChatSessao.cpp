// The chat session as the window hands it to the conversation that drives
// it (ConversaChat), and the input: its counter and its keys.

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "base/Validacao.h"
#include "chat/janela/JanelaChat.h"
#include "dialogos/ThreadUi.h"

namespace vantor {

// Each hands over to the conversation that drives the window, which runs
// the session and shows the outcome here.

void JanelaChat::xIniciarSessao(std::int64_t novoChamadoId, const std::string& nome) {
  // The thread check comes before the null test, so a call from another thread is caught even when
  // no conversation is attached. With no conversation the call then does nothing.
  xExigirThreadUi("JanelaChat::xIniciarSessao");
  if (conversa != nullptr) conversa->xIniciarSessao(novoChamadoId, nome);
}

void JanelaChat::xEncerrarSessao() {
  xExigirThreadUi("JanelaChat::xEncerrarSessao");
  if (conversa != nullptr) conversa->xEncerrarSessao();
}

void JanelaChat::xDefinirConexao(bool autenticado) {
  xExigirThreadUi("JanelaChat::xDefinirConexao");
  if (conversa != nullptr) conversa->xDefinirConexao(autenticado);
}

void JanelaChat::xAoHistorico(const std::vector<MensagemChat>& lista) {
  xExigirThreadUi("JanelaChat::xAoHistorico");
  if (conversa != nullptr) conversa->xAoHistorico(lista);
}

void JanelaChat::xAoMensagem(const MensagemChat& item) {
  xExigirThreadUi("JanelaChat::xAoMensagem");
  if (conversa != nullptr) conversa->xAoMensagem(item);
}

void JanelaChat::xTrocarAtendente(const std::string& nome) {
  xExigirThreadUi("JanelaChat::xTrocarAtendente");
  if (conversa != nullptr) conversa->xTrocarAtendente(nome);
}

void JanelaChat::xAoErroServidor(const std::string& texto) {
  xExigirThreadUi("JanelaChat::xAoErroServidor");
  if (conversa != nullptr) conversa->xAoErroServidor(texto);
}

// Without a conversation the task is dropped and never runs, so a caller must not count on its
// side effects.
void JanelaChat::xIniciarTarefaAnexo(std::function<void()> tarefa) {
  if (conversa != nullptr) conversa->xIniciarTarefaAnexo(std::move(tarefa));
}

// `geracao` goes through untouched; this layer does not compare it with anything, so telling a
// late report from a current one is left to the conversation.
void JanelaChat::xAoProgressoAnexo(std::uint32_t geracao, const std::string& texto) {
  if (conversa != nullptr) conversa->xAoProgressoAnexo(geracao, texto);
}

void JanelaChat::xAoFimEnvioAnexo(std::uint32_t geracao, bool sucesso, const std::string& erro,
                                  const AnexoChat& anexo) {
  if (conversa != nullptr) conversa->xAoFimEnvioAnexo(geracao, sucesso, erro, anexo);
}

void JanelaChat::xAoFimDownload(std::uint32_t geracao, bool sucesso, const std::string& texto,
                                const std::filesystem::path& caminho) {
  if (conversa != nullptr) conversa->xAoFimDownload(geracao, sucesso, texto, caminho);
}

void JanelaChat::xAoPrazoEco() {
  if (conversa != nullptr) conversa->xAoPrazoEco();
}

void JanelaChat::xDevolverPendente(const std::string& aviso) {
  if (conversa != nullptr) conversa->xDevolverPendente(aviso);
}

void JanelaChat::xEnviar() {
  // The box is cleared only when xlEnviar returns true. On a refusal, or with no conversation, the
  // typed text stays where the user can correct it or send it again.
  if (conversa != nullptr && conversa->xlEnviar(entrada->GetValue().utf8_string())) {
    entrada->Clear();
  }
}

void JanelaChat::xAoTextoDigitado(wxCommandEvent& evento) {
  // Skip lets the control go on with its own handling of the text event.
  evento.Skip();
  xAtualizarContador();
}

void JanelaChat::xAtualizarContador() {
  // The count is taken on the UTF-8 form of the text, the same form that xEnviar hands over.
  const unsigned n = xnCaracteresUtf8(entrada->GetValue().utf8_string());
  textoAjuda = wxString::FromUTF8("Enter envia; Shift+Enter quebra a linha.   " +
                                  std::to_string(n) + "/" + std::to_string(kMaximoCaracteres));
  // Exactly kMaximoCaracteres keeps the normal colour; the error colour starts one character
  // above. The counter only warns and does not cut the text. The label gets just its colour here:
  // the new text waits in textoAjuda, which must be set before xQuebrarRotulos runs.
  rotuloAjuda->SetForegroundColour(
      n > static_cast<unsigned>(kMaximoCaracteres) ? xoCorErro() : GetForegroundColour());
  xQuebrarRotulos();
}

void JanelaChat::xAoTecla(wxKeyEvent& evento) {
  const int tecla = evento.GetKeyCode();
  const int mods = evento.GetModifiers();
  // Both Enter keys end here without Skip, otherwise the control would also add its own line
  // break. Only Shift is looked at, so Ctrl+Enter sends as well.
  if (tecla == WXK_RETURN || tecla == WXK_NUMPAD_ENTER) {
    if (evento.ShiftDown()) {
      entrada->WriteText("\n");
    } else {
      xEnviar();
    }
    return;
  }
  // The modifiers must match exactly: Ctrl+Shift+V is not taken as a paste here. When
  // xlColarImagem returns false, the key falls through to Skip and the control pastes text as
  // usual.
  if ((tecla == 'V' && mods == wxMOD_CONTROL) || (tecla == WXK_INSERT && mods == wxMOD_SHIFT)) {
    if (xlColarImagem()) return;
  }
  evento.Skip();
}

// Covers pastes that arrive as a clipboard event instead of a key, such as from the context menu.
// Leaving out Skip after an image keeps the control from pasting as well.
void JanelaChat::xAoColar(wxClipboardTextEvent& evento) {
  if (xlColarImagem()) return;
  evento.Skip();
}

}  // namespace vantor
