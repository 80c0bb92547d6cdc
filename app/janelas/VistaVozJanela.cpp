/*
 * Builds the voice panel inside the main window's status box and keeps it in step with the state
 * the voice part hands over. Clicks travel the other way: every button reports which one it is
 * through a single shared function, which the part sets later and the destructor empties. The
 * camera window and the recording question are separate windows, opened on demand and followed by
 * weak references, so either may vanish without notice. The panel's controls are made once and
 * afterwards only shown, hidden, relabelled or enabled.
 */
#include "app/janelas/VistaVozJanela.h"

#include <wx/button.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include "app/janelas/AnfitriaoVistas.h"
#include "app/janelas/Cor.h"
#include "app/janelas/LinhaBotoesDireita.h"
#include "app/sessao/SessaoComplementos.h"
#include "dialogos/TextoUi.h"
#include "dialogos/ThreadUi.h"

namespace vantor {

namespace {

void xMostrar(wxWindow* controle, bool visivel) {
  // IsShown tells the control's own state even when a parent is hidden, so a hidden page does not
  // confuse the comparison. Unchanged controls are left alone.
  if (controle != nullptr && controle->IsShown() != visivel) controle->Show(visivel);
}

// Sets a label only when it differs, which spares the button a needless repaint at each panel
// update.
void xRotular(wxWindow* controle, const char* rotulo) {
  const wxString texto = xoTexto(rotulo);
  if (controle != nullptr && controle->GetLabel() != texto) controle->SetLabel(texto);
}

}  // namespace

VistaVozJanela::VistaVozJanela(SessaoComplementos& sessaoSuporte, AnfitriaoVistas& janela)
    : sessao(sessaoSuporte), anfitriao(janela) {
  // Must come before the loop below, which reads the button pointers that this call fills in.
  xMontarPainel();
  for (const auto& [botao, qual] :
       {std::pair{painel.pararGravacao, BotaoVoz::pararGravacao},
        std::pair{painel.ligar, BotaoVoz::ligar}, std::pair{painel.atender, BotaoVoz::atender},
        std::pair{painel.recusar, BotaoVoz::recusar},
        std::pair{painel.minhaCamera, BotaoVoz::minhaCamera},
        std::pair{painel.verCamera, BotaoVoz::verCamera}, std::pair{painel.mudo, BotaoVoz::mudo},
        std::pair{painel.desligar, BotaoVoz::desligar}}) {
    // All the buttons are null when the window offered no box to put them in.
    if (botao == nullptr) continue;
    // Captures the shared holder rather than its contents, so the function may be set or replaced
    // after the buttons are bound.
    botao->Bind(wxEVT_BUTTON, [aoBotao = aoBotao, qual = qual](wxCommandEvent&) {
      if (*aoBotao) (*aoBotao)(qual);
    });
  }
}

// The panel's controls stay in the window; a click after the view's end
// does nothing.
VistaVozJanela::~VistaVozJanela() { *aoBotao = {}; }

// Creates either the whole panel or nothing: on the early return every pointer in painel stays
// null, and xMostrarPainel relies on that.
void VistaVozJanela::xMontarPainel() {
  const AreasJanela areas = anfitriao.xoAreas();
  wxWindow* dentro = areas.situacao;
  if (dentro == nullptr || areas.sizerSituacao == nullptr) return;
  painel.pagina = areas.pagina;
  wxFont negritoSimples = dentro->GetFont();
  negritoSimples.SetWeight(wxFONTWEIGHT_BOLD);
  painel.titulo = new wxStaticText(dentro, wxID_ANY, wxString());
  painel.titulo->SetFont(negritoSimples);
  // Saved before anything recolours the title, so that xMostrarPainel can go back to it once the
  // ringing ends.
  corTitulo = painel.titulo->GetForegroundColour();
  areas.sizerSituacao->Add(painel.titulo, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 6);
  painel.texto = new wxStaticText(dentro, wxID_ANY, wxString());
  areas.sizerSituacao->Add(painel.texto, 0, wxEXPAND | wxLEFT | wxRIGHT, 6);
  painel.gravando = new wxStaticText(dentro, wxID_ANY,
                                     xoTexto("● Gravando esta chamada para a ata do atendimento"));
  painel.gravando->SetForegroundColour(wxColour(170, 30, 30));
  painel.gravando->SetFont(negritoSimples);
  painel.gravando->Hide();
  areas.sizerSituacao->Add(painel.gravando, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 6);

  // One row against the right edge while the window's width holds it; the
  // buttons that do not fit go on a row below, in their order.
  auto* linha = new LinhaBotoesDireita();
  // The flag is only the starting state; the next xMostrarPainel decides the visibility of all
  // eight buttons.
  const auto botao = [&](const char* rotulo, bool visivel) {
    auto* b = new wxButton(dentro, wxID_ANY, xoTexto(rotulo));
    if (!visivel) b->Hide();
    return b;
  };
  painel.pararGravacao = botao("Parar a gravação", false);
  painel.ligar = botao("Ligar para a atendente", true);
  painel.atender = botao("Atender", true);
  painel.recusar = botao("Recusar", true);
  painel.minhaCamera = botao("Ligar minha câmera", false);
  painel.verCamera = botao("Ver câmera da atendente", false);
  painel.mudo = botao("Mudo", true);
  painel.desligar = botao("Desligar", true);
  for (wxButton* b : {painel.pararGravacao, painel.ligar, painel.atender, painel.recusar,
                      painel.minhaCamera, painel.verCamera, painel.mudo, painel.desligar}) {
    linha->Add(b, 0, wxLEFT | wxTOP, 6);
  }
  areas.sizerSituacao->Add(linha, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 6);
}

void VistaVozJanela::xDefinirAoBotao(std::function<void(BotaoVoz)> funcao) {
  *aoBotao = std::move(funcao);
}

void VistaVozJanela::xMostrarPainel(const VistaPainelVoz& v) {
  const PainelVoz& p = painel;
  // The title stands for the whole panel, since its controls are created together; the lines below
  // can then use the other pointers unchecked.
  if (p.titulo == nullptr) return;
  p.titulo->SetForegroundColour(
      v.tituloChamando ? xoCor(sessao.xoFabrica().corPrimaria, wxColour(0, 70, 140)) : corTitulo);
  p.titulo->SetLabel(xoTexto(v.titulo));
  // Wrap writes line breaks into the label itself, at 400 pixels. The full text is therefore set
  // again before each wrap, and comparing it with the current label, as xRotular does, would not
  // work for long texts.
  p.titulo->Wrap(400);
  xMostrar(p.titulo, !v.titulo.empty());
  p.texto->SetLabel(xoTexto(v.texto));
  p.texto->Wrap(400);
  xMostrar(p.texto, !v.texto.empty());
  xMostrar(p.ligar, v.ligar);
  xMostrar(p.atender, v.atender);
  xMostrar(p.recusar, v.recusar);
  xMostrar(p.desligar, v.desligar);
  xMostrar(p.mudo, v.mudo);
  xMostrar(p.minhaCamera, v.minhaCamera);
  xMostrar(p.verCamera, v.verCamera);
  xRotular(p.desligar, v.rotuloDesligar.c_str());
  xRotular(p.mudo, v.rotuloMudo.c_str());
  p.mudo->Enable(v.mudoAtivo);
  // An empty text keeps the label the button already has, instead of blanking it.
  if (!v.rotuloMinhaCamera.empty()) xRotular(p.minhaCamera, v.rotuloMinhaCamera.c_str());
  p.minhaCamera->Enable(v.minhaCameraAtiva);
  // The notice and the button that stops the recording follow the same flag, so they appear and
  // disappear together.
  xMostrar(p.gravando, v.gravando);
  xMostrar(p.pararGravacao, v.gravando);
  p.pararGravacao->Enable(v.pararGravacaoAtivo);
  xRotular(p.pararGravacao, v.rotuloPararGravacao.c_str());
  // Done last, once every label and visibility is final, so the rows take their new sizes in one
  // pass.
  if (p.pagina != nullptr) p.pagina->Layout();
}

void VistaVozJanela::xChamarAtencao() {
  if (wxFrame* quadro = anfitriao.xoJanela()) {
    // Restored and shown before being raised, because raising alone does not bring back a
    // minimised or hidden frame.
    if (quadro->IsIconized()) quadro->Iconize(false);
    quadro->Show();
    quadro->Raise();
    quadro->RequestUserAttention(wxUSER_ATTENTION_ERROR);
  }
}

void VistaVozJanela::xMostrarCamera(const std::string& titulo) {
  xExigirThreadUi("VistaVozJanela::xMostrarCamera");
  // A window still open is reused and keeps the title it was created with. Once it has been
  // destroyed the reference is empty, and the next call makes a new one with the new title.
  if (!camera) camera = new JanelaCamera(anfitriao.xoJanela(), wxString::FromUTF8(titulo));
  camera->Show();
  camera->Raise();
}

void VistaVozJanela::xMostrarQuadroCamera(std::shared_ptr<const ImagemRgb> quadro) {
  // A frame that arrives with no camera window open is dropped; it does not open one.
  if (camera) camera->xMostrarQuadro(std::move(quadro));
}

void VistaVozJanela::xFecharCamera() {
  if (!camera) return;
  camera->Destroy();
  // Destroy may delete the window only later, so the reference is cleared now and a following
  // xMostrarCamera starts a new window.
  camera = nullptr;
}

void VistaVozJanela::xAbrirPedidoGravacao(const std::string& nomeMarca, std::int64_t chamadoId,
                                          const std::string& nomeAtendente, std::int64_t segundos,
                                          RespostaGravacao aoResponder) {
  auto* dialogo = new JanelaPedidoGravacao(nullptr, nomeMarca, chamadoId, nomeAtendente, segundos,
                                           std::move(aoResponder), sessao.xoAgenda());
  pedido = dialogo;
  dialogo->Show();
  dialogo->xChamarAtencao();
  wxBell();
}

bool VistaVozJanela::xlPedidoGravacaoAberto(std::int64_t chamadoId) const {
  // True only for the same call: a question open for call 12 answers false when asked about 15.
  return pedido && pedido->xnChamadoId() == chamadoId;
}

void VistaVozJanela::xChamarAtencaoPedidoGravacao() {
  if (pedido) pedido->xChamarAtencao();
}

void VistaVozJanela::xFecharPedidoGravacao() {
  if (!pedido) return;
  JanelaPedidoGravacao* dialogo = pedido.get();
  // Cleared before the window is told to end, so code that runs during the closing already finds
  // no question open.
  pedido = nullptr;
  dialogo->xEncerrar();
}

}  // namespace vantor
