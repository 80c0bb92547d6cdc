/*
 * Applies the attendant's drawing commands to the overlay and keeps a small notice window in step
 * with them. The drawing's model decides: xlAoDesenho returns true while it holds figures, and the
 * caller then shows the notice; an empty model closes it. The notice's button and its close only
 * call back to the owner, which is expected to come back through xLimpar.
 */
#include "app/janelas/DesenhoAtendente.h"

#include <wx/button.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "base/Log.h"
#include "dialogos/TextoUi.h"

namespace vantor {

namespace {

// Stands in for a missing overlay, so the rest of the class needs no null checks.
class SuperficieAusente final : public SuperficieDesenho {
 public:
  bool xlMostrar(const RegiaoCaptura&, const ModeloDesenho&) override { return false; }
  void xOcultar() override {}
};

std::unique_ptr<SuperficieDesenho> xoOuAusente(std::unique_ptr<SuperficieDesenho> superficie) {
  if (!superficie) return std::make_unique<SuperficieAusente>();
  return superficie;
}

}  // namespace

DesenhoAtendente::DesenhoAtendente(std::unique_ptr<SuperficieDesenho> superficie,
                                   std::function<void(const std::string&)> enviarAoPainel,
                                   std::function<void()> aoLimparPeloCliente)
    : desenho(xoOuAusente(std::move(superficie))),
      enviarAoPainel(std::move(enviarAoPainel)),
      aoLimparPeloCliente(std::move(aoLimparPeloCliente)) {}

// The notice has no parent to destroy it, and its handlers hold `this`, so it must go here.
DesenhoAtendente::~DesenhoAtendente() { xFecharAviso(); }

void DesenhoAtendente::xFecharAviso() {
  if (wxFrame* janela = aviso.get()) {
    // The reference is emptied first, so a second call finds nothing to destroy. Destroy defers
    // the deletion of a frame, which lets this run from the notice's own button handler.
    aviso = nullptr;
    janela->Destroy();
  }
}

bool DesenhoAtendente::xlAoDesenho(const ComandoEntrada& comando, const RegiaoCaptura& regiao) {
  // Taken before the command is applied, so the log line appears only when the drawing goes from
  // empty to not empty.
  const bool havia = !desenho.xoModelo().xoTracos().empty();
  desenho.xlAplicar(comando, regiao);
  if (desenho.xoModelo().xoTracos().empty()) {
    xFecharAviso();
    return false;
  }
  if (!havia) xLogInfo("tela remota: a atendente está desenhando na tela");
  return true;
}

void DesenhoAtendente::xLimpar(bool peloCliente) {
  const bool havia = !desenho.xoModelo().xoTracos().empty();
  desenho.xLimpar();
  xFecharAviso();
  // The panel is told only when the customer removed figures that existed; clearing an empty
  // drawing sends nothing.
  if (havia && peloCliente) {
    xLogInfo("tela remota: o cliente limpou o desenho da atendente");
    if (enviarAoPainel) enviarAoPainel(R"({"t":"desenhoLimpo"})");
  }
}

void DesenhoAtendente::xMostrarAviso(const RegiaoCaptura& regiao) {
  if (aviso.get() != nullptr) return;
  auto* janela = new wxFrame(
      nullptr, wxID_ANY, xoTexto("Desenho da atendente"), wxDefaultPosition, wxDefaultSize,
      wxBORDER_SIMPLE | wxSTAY_ON_TOP | wxFRAME_TOOL_WINDOW | wxFRAME_NO_TASKBAR);
  auto* painel = new wxPanel(janela, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                             wxTAB_TRAVERSAL | wxBORDER_NONE);
  auto* sizer = new wxBoxSizer(wxHORIZONTAL);
  sizer->Add(
      new wxStaticText(painel, wxID_ANY, xoTexto("A atendente está desenhando na sua tela.")), 0,
      wxALIGN_CENTER_VERTICAL | wxLEFT | wxTOP | wxBOTTOM, 8);
  auto* limpar = new wxButton(painel, wxID_ANY, xoTexto("Limpar"));
  sizer->Add(limpar, 0, wxALL, 6);
  painel->SetSizer(sizer);
  janela->SetClientSize(sizer->GetMinSize());
  const wxSize tamanho = janela->GetSize();
  janela->Move(xoPosicaoAvisoDesenho(regiao, tamanho.GetWidth(), tamanho.GetHeight()));
  const auto limparPeloCliente = [this] {
    if (aoLimparPeloCliente) aoLimparPeloCliente();
  };
  limpar->Bind(wxEVT_BUTTON, [limparPeloCliente](wxCommandEvent&) { limparPeloCliente(); });
  janela->Bind(wxEVT_CLOSE_WINDOW, [this, limparPeloCliente](wxCloseEvent& evento) {
    // The close goes on by itself: the window is no longer ours to destroy.
    aviso = nullptr;
    limparPeloCliente();
    evento.Skip();
  });
  // Shown without activation, so the notice does not take the keyboard focus from what the
  // customer is using.
  janela->ShowWithoutActivating();
  aviso = janela;
}

wxPoint xoPosicaoAvisoDesenho(const RegiaoCaptura& regiao, int largura, int altura) {
  // For a 1920x1080 region at (0, 0) and a 300x50 window: x = 1920 - 300 - 16 = 1604, y = 1080 -
  // 50 - 56 = 974.
  return wxPoint(regiao.x + regiao.largura - largura - 16, regiao.y + regiao.altura - altura - 56);
}

}  // namespace vantor
