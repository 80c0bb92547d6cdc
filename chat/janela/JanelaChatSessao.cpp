// The chat session: start and end, the connection, the server's items, the
// sending with its echo deadline, the counter and the keys of the input.

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "base/Log.h"
#include "base/Validacao.h"
#include "chat/janela/JanelaChat.h"
#include "dialogos/ThreadUi.h"

namespace vantor {

namespace {

bool xlDoCliente(const MensagemChat& item) { return !item.daAtendente && !item.doSistema; }

}  // namespace

void JanelaChat::xIniciarSessao(std::int64_t novoChamadoId, const std::string& nome) {
  xExigirThreadUi("JanelaChat::xIniciarSessao");
  xEncerrarSessao();
  chamadoId = novoChamadoId;
  nomeAtendente = nome;
  SetTitle(wxString::FromUTF8("Chat com " + nome));
  xAtualizarControles();
}

void JanelaChat::xEncerrarSessao() {
  xExigirThreadUi("JanelaChat::xEncerrarSessao");
  // A transfer still running finishes unseen: its result carries the old
  // generation. The next transfer joins its thread first.
  cancelarTarefa->store(true);
  ++geracao;
  ocupado = false;
  historico = HistoricoChat();
  anexos.clear();
  xAtualizarListaAnexos();
  prazoEco.Stop();
  aguardandoEco = false;
  textoPendente.clear();
  chamadoId = 0;
  nomeAtendente.clear();
  historicoTexto->Clear();
  regioes.clear();
  noInicioDeLinha = true;
  entrada->Clear();
  xAviso("", false);
  SetTitle(wxString::FromUTF8("Chat com a atendente"));
  if (IsShown()) Hide();
  xAtualizarControles();
}

void JanelaChat::xDefinirConexao(bool autenticado) {
  xExigirThreadUi("JanelaChat::xDefinirConexao");
  if (autenticado == conectado) return;
  conectado = autenticado;
  if (conectado) {
    if (!aguardandoEco) xAviso("", false);
  } else if (aguardandoEco) {
    xDevolverPendente("Sem conexão com o servidor: a mensagem pode não ter sido enviada.");
  } else {
    xAviso("Sem conexão com o servidor. Aguarde a reconexão.", true);
  }
  xAtualizarControles();
}

void JanelaChat::xAoHistorico(const std::vector<MensagemChat>& lista) {
  xExigirThreadUi("JanelaChat::xAoHistorico");
  if (chamadoId == 0) return;
  historico.xSubstituir(lista);
  xRenderizarTudo();
}

void JanelaChat::xAoMensagem(const MensagemChat& item) {
  xExigirThreadUi("JanelaChat::xAoMensagem");
  if (chamadoId == 0 || item.chamadoId != chamadoId) return;
  bool noFim = false;
  const bool novo = historico.xlAdicionar(item, &noFim);
  // Only a customer item that this delivery put into the history is the
  // echo: a copy of an older item says nothing about the text just sent.
  if (novo && xlDoCliente(item) && aguardandoEco) {
    aguardandoEco = false;
    prazoEco.Stop();
    textoPendente.clear();
    xAviso("", false);
    xAtualizarControles();
  }
  if (!novo) return;
  if (noFim) {
    xAcrescentar(item);
    xRolarParaFim();
  } else {
    xRenderizarTudo();
  }
  if (item.daAtendente) {
    xMostrarSemAtivar();
    if (item.temAnexo && item.anexo.imagem) {
      const std::int64_t id = item.anexo.id;
      const std::uint32_t geracaoItem = geracao;
      postagem.xPostar([this, id, geracaoItem] {
        if (geracaoItem == geracao) xBaixarAnexoId(id, true);
      });
    }
  }
}

void JanelaChat::xTrocarAtendente(const std::string& nome) {
  xExigirThreadUi("JanelaChat::xTrocarAtendente");
  if (chamadoId == 0 || nome == nomeAtendente) return;
  nomeAtendente = nome;
  SetTitle(wxString::FromUTF8("Chat com " + nome));
  if (!aguardandoEco && !ocupado) {
    xAviso("Atendimento transferido para " + nome + ".", false);
  }
  if (IsShown()) xMostrarSemAtivar();
}

void JanelaChat::xAoErroServidor(const std::string& texto) {
  xExigirThreadUi("JanelaChat::xAoErroServidor");
  if (aguardandoEco) {
    xDevolverPendente(texto);
  } else {
    xAviso(texto, true);
  }
}

void JanelaChat::xEnviar() {
  if (aguardandoEco || chamadoId == 0) return;
  const char* semConexao = "Sem conexão com o servidor: a mensagem não foi enviada.";
  if (!conectado) {
    xAviso(semConexao, true);
    return;
  }
  const std::string digitado = entrada->GetValue().utf8_string();
  const std::string texto = xaPrepararTextoChat(digitado);
  if (texto.empty()) {
    if (xnCaracteresUtf8(digitado) > static_cast<unsigned>(kMaximoCaracteres)) {
      xAviso(
          "Mensagem longa demais (máximo de " + std::to_string(kMaximoCaracteres) + " caracteres).",
          true);
    }
    return;
  }
  if (!enviar || !enviar(chamadoId, texto, 0)) {
    xAviso(semConexao, true);
    return;
  }
  aguardandoEco = true;
  textoPendente = entrada->GetValue();
  entrada->Clear();
  xAviso("Enviando...", false);
  prazoEco.StartOnce(prazoEcoMs);
  xAtualizarControles();
}

void JanelaChat::xAoPrazoEco(wxTimerEvent&) {
  if (!aguardandoEco) return;
  xLogAviso("chat: o servidor não confirmou a mensagem em " + std::to_string(prazoEcoMs / 1000) +
            " s");
  xDevolverPendente("O servidor não confirmou a mensagem. Tente enviar de novo.");
}

void JanelaChat::xDevolverPendente(const std::string& aviso) {
  aguardandoEco = false;
  prazoEco.Stop();
  if (entrada->IsEmpty() && !textoPendente.empty()) {
    entrada->ChangeValue(textoPendente);
    entrada->SetInsertionPointEnd();
    xAtualizarContador();
  }
  textoPendente.clear();
  xAviso(aviso, true);
  xAtualizarControles();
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
