/*
 * Connects the chat part to its window and to the button that opens it. The window and the button
 * are built once, in the constructor, and reach the part's functions through shared holders that
 * can be filled later and emptied at the end. Later calls go through a weak reference to the
 * window, which the toolkit may destroy first.
 */
#include "app/janelas/VistaChatJanela.h"

#include <wx/button.h>
#include <wx/sizer.h>

#include "app/janelas/AnfitriaoVistas.h"
#include "app/janelas/Cor.h"
#include "app/partes/ComplementoChat.h"
#include "app/sessao/SessaoComplementos.h"
#include "chat/janela/JanelaChat.h"

namespace vantor {

VistaChatJanela::VistaChatJanela(SessaoComplementos& sessao, AnfitriaoVistas& anfitriao) {
  // The lambda copies the shared pointer, not the function inside, so a function given later to
  // xDefinirEnviar is the one used. While the holder is empty, sending answers false.
  janela = new JanelaChat(
      xoCor(sessao.xoFabrica().corPrimaria, wxColour(0, 70, 140)),
      [envio = envio](std::int64_t chamadoId, const std::string& texto, std::int64_t anexoId) {
        return *envio && (*envio)(chamadoId, texto, anexoId);
      },
      xoConfigAnexosChat(sessao));
  const AreasJanela areas = anfitriao.xoAreas();
  if (areas.situacao != nullptr && areas.botoes != nullptr) {
    botaoChat = new wxButton(areas.situacao, wxID_ANY, wxString::FromUTF8("Chat com a atendente"));
    botaoChat->Bind(wxEVT_BUTTON, [abertura = abertura](wxCommandEvent&) {
      if (*abertura) (*abertura)();
    });
    botaoChat->Hide();
    // Inserts before the last item: with 3 items the index is 2. An empty row gives 0, since
    // subtracting from an unsigned 0 would wrap round.
    const std::size_t antes = areas.botoes->GetItemCount();
    areas.botoes->Insert(antes > 0 ? antes - 1 : 0, botaoChat, 0, wxRIGHT, 6);
  }
}

// The button stays in the main window; a click after the view's end does
// nothing.
VistaChatJanela::~VistaChatJanela() {
  *abertura = {};
  *envio = {};
}

void VistaChatJanela::xMostrarBotao(bool visivel) {
  if (botaoChat != nullptr) botaoChat->Show(visivel);
}

void VistaChatJanela::xDefinirFonte(int percentual, std::function<void(int)> gravar) {
  if (JanelaChat* chat = janela.get()) chat->xDefinirFonte(percentual, std::move(gravar));
}

VistaConversaChat& VistaChatJanela::xoVistaConversa() { return *janela.get(); }

void VistaChatJanela::xMostrar() {
  if (JanelaChat* chat = janela.get()) chat->xMostrar();
}

void VistaChatJanela::xEsconder() {
  if (JanelaChat* chat = janela.get()) chat->Hide();
}

void VistaChatJanela::xFechar() {
  if (JanelaChat* chat = janela.get()) {
    chat->xDefinirConversa(nullptr);
    *envio = {};
    chat->xPermitirFechar();
    chat->Destroy();  // deleted later, by the toolkit
  }
  // Destruction is deferred, so the reference is cleared by hand to make xlAberta answer false at
  // once.
  janela = nullptr;
}

}  // namespace vantor
