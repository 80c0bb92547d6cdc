#include "app/janelas/VistaChatJanela.h"

#include <wx/button.h>
#include <wx/sizer.h>

#include "app/janelas/Cor.h"
#include "app/partes/AnfitriaoComplementos.h"
#include "app/sessao/SessaoComplementos.h"
#include "base/Configuracao.h"
#include "base/Fabrica.h"
#include "chat/janela/JanelaChat.h"

namespace vantor {

namespace {

constexpr std::int64_t kLimiteAnexo = 20971520;

}  // namespace

VistaChatJanela::VistaChatJanela(SessaoComplementos& sessao, AnfitriaoComplementos& anfitriao) {
  ConfigAnexosChat anexos(sessao.xoRelogio());
  anexos.url = xaUrlApi(sessao.xoFabrica(), "chat/anexo");
  // The token of each transfer is read when it starts (a renewed enrolment
  // replaces it meanwhile).
  ConfiguracaoLocal* config = &sessao.xoConfig();
  anexos.token = [config] { return config->xoDadosAtivacao().token; };
  anexos.pastaTemporaria = sessao.xoPastaTemporaria();
  anexos.limite = kLimiteAnexo;
  janela = new JanelaChat(
      xoCor(sessao.xoFabrica().corPrimaria, wxColour(0, 70, 140)),
      [envio = envio](std::int64_t chamadoId, const std::string& texto, std::int64_t anexoId) {
        return *envio && (*envio)(chamadoId, texto, anexoId);
      },
      std::move(anexos), sessao.xoAgenda());
  const AreasJanela areas = anfitriao.xoAreas();
  if (areas.situacao != nullptr && areas.botoes != nullptr) {
    botaoChat = new wxButton(areas.situacao, wxID_ANY, wxString::FromUTF8("Chat com a atendente"));
    botaoChat->Bind(wxEVT_BUTTON, [abertura = abertura](wxCommandEvent&) {
      if (*abertura) (*abertura)();
    });
    botaoChat->Hide();
    const std::size_t antes = areas.botoes->GetItemCount();
    areas.botoes->Insert(antes > 0 ? antes - 1 : 0, botaoChat, 0, wxRIGHT, 6);
  }
}

// The button stays in the main window; a click after the view's end does
// nothing.
VistaChatJanela::~VistaChatJanela() { *abertura = {}; }

void VistaChatJanela::xMostrarBotao(bool visivel) {
  if (botaoChat != nullptr) botaoChat->Show(visivel);
}

void VistaChatJanela::xDefinirFonte(int percentual, std::function<void(int)> gravar) {
  if (JanelaChat* chat = janela.get()) chat->xDefinirFonte(percentual, std::move(gravar));
}

std::int64_t VistaChatJanela::xnChamadoId() const {
  const JanelaChat* chat = janela.get();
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
  if (JanelaChat* chat = janela.get()) chat->Hide();
}

void VistaChatJanela::xFechar() {
  if (JanelaChat* chat = janela.get()) {
    // Its session ends now: nothing of it waits on the agenda, which may
    // go before the toolkit deletes the window.
    chat->xEncerrarSessao();
    chat->xPermitirFechar();
    chat->Destroy();  // deleted later, by the toolkit
  }
  janela = nullptr;
}

}  // namespace vantor
