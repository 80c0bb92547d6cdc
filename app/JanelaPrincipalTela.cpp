// The main window as host of the remote-screen engine: the engine's calls
// to the window, the transmission state, the attendant's drawing over the
// screen and the small notice window with its "Limpar" button.

#include <wx/button.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "app/JanelaPrincipal.h"
#include "base/Log.h"
#include "servidor/Mensagens.h"

namespace vantor {

namespace {

// Connects the remote-screen engine to the window and shows the customer what the attendant draws.
// In xCriarMotor, callbacks that touch window state are posted to the UI thread, while those that
// just send go straight to the WebSocket client. A drawing command passes through xAoDesenho into
// `desenho`, and the notice window exists while there are strokes. The end of transmission, the
// notice's button and its closing all meet in xLimparDesenho, which empties the drawing and
// removes the notice.
wxString xoTexto(const std::string& utf8) { return wxString::FromUTF8(utf8); }

// Without an overlay of the display nothing is painted; the figures are
// still kept so that the notice window and "Limpar" behave the same.
class SuperficieAusente final : public SuperficieDesenho {
 public:
  bool xlMostrar(const RegiaoCaptura&, const ModeloDesenho&) override { return false; }
  void xOcultar() override {}
};

}  // namespace

// Must run after xIniciarWs: the client's address is captured as it is now, and a null one makes
// each send fail. That client must not be replaced while this engine lives.
void JanelaPrincipal::xCriarMotor() {
  std::unique_ptr<SuperficieDesenho> superficie;
  if (dependencias.criarSuperficieDesenho) superficie = dependencias.criarSuperficieDesenho();
  // Covers both a missing factory and one that returns null, so `desenho` is set even when the
  // method returns early without an engine. Without an engine xAoClicarAtendente starts no call.
  if (!superficie) superficie = std::make_unique<SuperficieAusente>();
  desenho = std::make_unique<JanelaDesenho>(std::move(superficie));
  if (!dependencias.criarMotorTela) return;

  // The WebSocket client outlives the engine (the destructor finishes the
  // engine first), so its address may be kept by the engine's threads.
  ClienteWs* ws = clienteWs.get();
  MotorTela::Eventos eventos;
  eventos.aoSinalTela = [ws](std::int64_t chamadoId, const DadosSinal& dados) {
    const std::string texto = xaMsgSinalTela(chamadoId, dados);
    if (texto.empty() || ws == nullptr || !ws->xlEnviar(texto)) {
      xLogAviso("sinalTela '" + dados.tipo + "' não enviado (servidor fora do ar?)");
    }
  };
  eventos.aoTransmissao = [this](std::int64_t chamadoId, bool ligada) {
    postagem.xPostar([this, chamadoId, ligada] { xAoTransmissao(chamadoId, ligada); });
  };
  eventos.enviarBinarioWs = [ws](std::string&& mensagem) {
    return ws != nullptr && ws->xlEnviarBinario(std::move(mensagem));
  };
  // With no client the answer is the maximum, so the engine sees a full queue instead of an empty
  // one that invites more frames.
  eventos.pendentesBinarioWs = [ws]() -> unsigned {
    return ws != nullptr ? ws->pendentesBinario.load()
                         : static_cast<unsigned>(ClienteWs::kMaximoBinarioPendente);
  };
  eventos.aoEntradaTela = [ws](std::int64_t chamadoId, const std::string& json) {
    if (ws != nullptr) ws->xlEnviar(xaMsgEntradaTela(chamadoId, json));
  };
  eventos.aoDesenho = [this](const ComandoEntrada& comando, const RegiaoCaptura& regiao) {
    postagem.xPostar([this, comando, regiao] { xAoDesenho(comando, regiao); });
  };
  motorTela.reset();
  motorTela = dependencias.criarMotorTela(std::move(eventos));
  if (motorTela) xLogInfo("motor de tela: " + motorTela->xaDescricao());
}

void JanelaPrincipal::xAoTransmissao(std::int64_t chamadoId, bool ligada) {
  xExigirThreadUi("JanelaPrincipal::xAoTransmissao");
  if (encerrando) return;
  if (chamado.estado == EstadoChamado::EmAtendimento && chamadoId == chamado.chamadoId) {
    transmitindo = ligada;
    if (ligada) {
      xLogInfo("atendente " + chamado.nomeAtendente + " acessando a tela (chamado " +
               std::to_string(chamadoId) + ")");
      RequestUserAttention(wxUSER_ATTENTION_INFO);
      xAtualizarStatus();
      return;
    }
  } else {
    transmitindo = false;
  }
  // Reached when transmission stops or the report is not for the call in service. False means the
  // attendant's panel is not told.
  xLimparDesenho(false);
  xAtualizarStatus();
}

void JanelaPrincipal::xAoDesenho(const ComandoEntrada& comando, const RegiaoCaptura& regiao) {
  xExigirThreadUi("JanelaPrincipal::xAoDesenho");
  if (encerrando || !transmitindo || !desenho) return;
  // Read before the command is applied, so the log gets one line at the first stroke and not one
  // for each command.
  const bool havia = !desenho->xoModelo().xoTracos().empty();
  desenho->xlAplicar(comando, regiao);
  if (desenho->xoModelo().xoTracos().empty()) {
    if (wxFrame* aviso = avisoDesenho.get()) {
      // The pointer is cleared first because Destroy on a top-level window deletes it later, from
      // the event loop; a new stroke in the meantime can then open a fresh notice.
      avisoDesenho = nullptr;
      aviso->Destroy();
    }
    return;
  }
  if (!havia) xLogInfo("tela remota: a atendente está desenhando na tela");
  xMostrarAvisoDesenho(regiao);
}

void JanelaPrincipal::xLimparDesenho(bool peloCliente) {
  const bool havia = desenho && !desenho->xoModelo().xoTracos().empty();
  if (desenho) desenho->xLimpar();
  if (wxFrame* aviso = avisoDesenho.get()) {
    avisoDesenho = nullptr;
    aviso->Destroy();
  }
  // The panel hears of it only if there were strokes and the customer removed them; an empty clear
  // stays silent.
  if (havia && peloCliente) {
    xLogInfo("tela remota: o cliente limpou o desenho da atendente");
    if (motorTela) motorTela->xEnviarAoPainel(R"({"t":"desenhoLimpo"})");
  }
}

void JanelaPrincipal::xMostrarAvisoDesenho(const RegiaoCaptura& regiao) {
  // One notice at a time: it stays where the first stroke put it, even if later commands bring
  // another region.
  if (avisoDesenho.get() != nullptr) return;
  auto* aviso = new wxFrame(
      nullptr, wxID_ANY, xoTexto("Desenho da atendente"), wxDefaultPosition, wxDefaultSize,
      wxBORDER_SIMPLE | wxSTAY_ON_TOP | wxFRAME_TOOL_WINDOW | wxFRAME_NO_TASKBAR);
  auto* painel = new wxPanel(aviso, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                             wxTAB_TRAVERSAL | wxBORDER_NONE);
  auto* sizer = new wxBoxSizer(wxHORIZONTAL);
  sizer->Add(
      new wxStaticText(painel, wxID_ANY, xoTexto("A atendente está desenhando na sua tela.")), 0,
      wxALIGN_CENTER_VERTICAL | wxLEFT | wxTOP | wxBOTTOM, 8);
  auto* limpar = new wxButton(painel, wxID_ANY, xoTexto("Limpar"));
  sizer->Add(limpar, 0, wxALL, 6);
  painel->SetSizer(sizer);
  aviso->SetClientSize(sizer->GetMinSize());
  // Taken after SetClientSize, so the size includes the border and the placement counts the whole
  // window.
  const wxSize tamanho = aviso->GetSize();
  aviso->Move(xoPosicaoAvisoDesenho(regiao, tamanho.GetWidth(), tamanho.GetHeight()));
  // The handler destroys the button's own frame, which works because the deletion is deferred
  // until the event has been handled.
  limpar->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { xLimparDesenho(true); });
  aviso->Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& evento) {
    // The close goes on by itself: the window is no longer ours to destroy.
    avisoDesenho = nullptr;
    xLimparDesenho(true);
    evento.Skip();
  });
  // Keeps the keyboard focus in the program being used, so the notice does not swallow what is
  // typed there.
  aviso->ShowWithoutActivating();
  avisoDesenho = aviso;
}

wxPoint xoPosicaoAvisoDesenho(const RegiaoCaptura& regiao, int largura, int altura) {
  // Bottom right corner, 16 from the right edge and 56 from the bottom. For a region at 0,0 of
  // 1920x1080 and a notice of 300x40: x = 1920 - 300 - 16 = 1604, y = 1080 - 40 - 56 = 984.
  return wxPoint(regiao.x + regiao.largura - largura - 16, regiao.y + regiao.altura - altura - 56);
}

}  // namespace vantor
