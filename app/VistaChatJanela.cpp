/*
 * Puts the chat window behind the VistaChat interface. The constructor gathers what attachments
 * need from the session and creates the window; the other methods look it up through janela and do
 * nothing when it is gone, until xFechar ends it for good.
 */
#include "app/VistaChatJanela.h"

#include "app/Cor.h"
#include "app/SessaoComplementos.h"
#include "base/Configuracao.h"
#include "base/Fabrica.h"
#include "chat/janela/JanelaChat.h"

namespace vantor {

namespace {

// 20 × 1024 × 1024.
constexpr std::int64_t kLimiteAnexo = 20971520;

}  // namespace

VistaChatJanela::VistaChatJanela(SessaoComplementos& sessao, FuncaoEnviar enviar) {
  ConfigAnexosChat anexos;
  anexos.url = xaUrlApi(sessao.xoFabrica(), "chat/anexo");
  // The token of each transfer is read when it starts (a renewed enrolment
  // replaces it meanwhile).
  ConfiguracaoLocal* config = &sessao.xoConfig();
  // Captures a plain pointer, so the session's configuration must outlive the window and its
  // transfers.
  anexos.token = [config] { return config->xoDadosAtivacao().token; };
  anexos.pastaTemporaria = sessao.xoPastaTemporaria();
  anexos.limite = kLimiteAnexo;
  anexos.relogio = sessao.xoRelogio();
  janela = new JanelaChat(xoCor(sessao.xoFabrica().corPrimaria, wxColour(0, 70, 140)),
                          std::move(enviar), std::move(anexos));
}

void VistaChatJanela::xDefinirFonte(int percentual, std::function<void(int)> gravar) {
  // With the window gone, gravar is dropped without ever being called.
  if (JanelaChat* chat = janela.get()) chat->xDefinirFonte(percentual, std::move(gravar));
}

std::int64_t VistaChatJanela::xnChamadoId() const {
  const JanelaChat* chat = janela.get();
  // 0 stands for a window that is gone.
  return chat != nullptr ? chat->xnChamadoId() : 0;
}

void VistaChatJanela::xIniciarSessao(std::int64_t chamadoId, const std::string& atendente) {
  if (JanelaChat* chat = janela.get()) chat->xIniciarSessao(chamadoId, atendente);
}

void VistaChatJanela::xEncerrarSessao() {
  if (JanelaChat* chat = janela.get()) chat->xEncerrarSessao();
}

void VistaChatJanela::xDefinirConexao(bool autenticada) {
  if (JanelaChat* chat = janela.get()) chat->xDefinirConexao(autenticada);
}

void VistaChatJanela::xAoHistorico(const std::vector<MensagemChat>& itens) {
  if (JanelaChat* chat = janela.get()) chat->xAoHistorico(itens);
}

void VistaChatJanela::xAoMensagem(const MensagemChat& item) {
  if (JanelaChat* chat = janela.get()) chat->xAoMensagem(item);
}

void VistaChatJanela::xTrocarAtendente(const std::string& nome) {
  if (JanelaChat* chat = janela.get()) chat->xTrocarAtendente(nome);
}

void VistaChatJanela::xAoErroServidor(const std::string& texto) {
  if (JanelaChat* chat = janela.get()) chat->xAoErroServidor(texto);
}

void VistaChatJanela::xMostrar() {
  if (JanelaChat* chat = janela.get()) chat->xMostrar();
}

void VistaChatJanela::xEsconder() {
  // Only hidden: the window stays alive and keeps receiving messages, and xMostrar can bring it
  // back.
  if (JanelaChat* chat = janela.get()) chat->Hide();
}

void VistaChatJanela::xFechar() {
  if (JanelaChat* chat = janela.get()) {
    chat->xPermitirFechar();
    chat->Destroy();  // deleted later, by the toolkit
  }
  // Until the toolkit deletes the window, janela would still find it. Clearing it now turns later
  // calls, a second xFechar included, into no-ops at once.
  janela = nullptr;
}

// The creator keeps a reference to sessao, which must outlive it as well as the views it makes.
CriarVistaChat xoCriarVistaChatJanela(SessaoComplementos& sessao) {
  return [&sessao](VistaChat::FuncaoEnviar enviar) {
    return std::make_unique<VistaChatJanela>(sessao, std::move(enviar));
  };
}

}  // namespace vantor
