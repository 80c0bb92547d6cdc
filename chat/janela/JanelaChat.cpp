// The chat window as a window: construction and layout, the enabling rule,
// showing and placing, the notice line, the text size and closing.

#include "chat/janela/JanelaChat.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/display.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "base/Arquivos.h"
#include "base/Validacao.h"
#include "chat/TextosChat.h"
#include "chat/janela/QuebraRotulo.h"
#include "dialogos/ThreadUi.h"

namespace vantor {

// Each of these four colours is built on its first call and then shared, so callers get a
// reference that stays valid until the program ends.
const wxColour& xoCorPropria() {
  static const wxColour cor(0, 110, 60);
  return cor;
}
const wxColour& xoCorSistema() {
  static const wxColour cor(100, 100, 100);
  return cor;
}
const wxColour& xoCorAnexo() {
  static const wxColour cor(0, 70, 160);
  return cor;
}
const wxColour& xoCorErro() {
  static const wxColour cor(180, 0, 0);
  return cor;
}

// Builds the controls from top to bottom, binds their events, and only then applies the enabling
// rule and breaks the labels, since both steps need all the controls. The default state has no
// session, so the window starts with its input and sending disabled.
JanelaChat::JanelaChat(const wxColour& corAtendente, FuncaoEnviar enviar,
                       ConfigAnexosChat configAnexos)
    : wxFrame(nullptr, wxID_ANY, wxString::FromUTF8("Chat com a atendente"), wxDefaultPosition,
              wxSize(420, 520)),
      corAtendente(corAtendente),
      enviar(std::move(enviar)),
      configAnexos(std::move(configAnexos)),
      abrir(xlAbrirComXdgOpen) {
  xExigirThreadUi("JanelaChat::JanelaChat");
  painel =
      new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER);
  auto* vertical = new wxBoxSizer(wxVERTICAL);

  auto* topo = new wxBoxSizer(wxHORIZONTAL);
  topo->AddStretchSpacer(1);
  botaoMenor = new wxButton(painel, wxID_ANY, wxString::FromUTF8("A\u2212"), wxDefaultPosition,
                            wxSize(36, -1));
  botaoMenor->SetToolTip(wxString::FromUTF8("Diminuir o texto da conversa"));
  topo->Add(botaoMenor, 0, wxRIGHT, 4);
  botaoMaior = new wxButton(painel, wxID_ANY, "A+", wxDefaultPosition, wxSize(36, -1));
  botaoMaior->SetToolTip(wxString::FromUTF8("Aumentar o texto da conversa"));
  topo->Add(botaoMaior, 0);
  vertical->Add(topo, 0, wxLEFT | wxRIGHT | wxTOP | wxEXPAND, 8);

  historicoTexto = new wxTextCtrl(painel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                  wxTE_MULTILINE | wxTE_READONLY | wxTE_RICH2 | wxTE_WORDWRAP);
  historicoTexto->SetBackgroundColour(*wxWHITE);
  // The unscaled font is kept, as xAplicarFonte computes every size from it.
  fonteBase = historicoTexto->GetFont();
  vertical->Add(historicoTexto, 1, wxALL | wxEXPAND, 8);

  painelAnexos = new wxPanel(painel, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                             wxTAB_TRAVERSAL | wxNO_BORDER);
  auto* linhaAnexos = new wxBoxSizer(wxHORIZONTAL);
  linhaAnexos->Add(new wxStaticText(painelAnexos, wxID_ANY, wxString::FromUTF8("Anexos:")), 0,
                   wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
  escolhaAnexo = new wxChoice(painelAnexos, wxID_ANY);
  linhaAnexos->Add(escolhaAnexo, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
  botaoSalvar = new wxButton(painelAnexos, wxID_ANY, wxString::FromUTF8("Salvar..."));
  linhaAnexos->Add(botaoSalvar, 0, wxRIGHT, 4);
  botaoAbrir = new wxButton(painelAnexos, wxID_ANY, wxString::FromUTF8("Abrir"));
  botaoAbrir->SetToolTip(wxString::FromUTF8("Abre a imagem no visualizador de imagens"));
  linhaAnexos->Add(botaoAbrir, 0);
  painelAnexos->SetSizer(linhaAnexos);
  // Hidden at the start; the sizer gives no room to a hidden panel, so the history takes the
  // space.
  painelAnexos->Hide();
  vertical->Add(painelAnexos, 0, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 8);

  rotuloAviso = new wxStaticText(painel, wxID_ANY, wxEmptyString);
  vertical->Add(rotuloAviso, 0, wxLEFT | wxRIGHT | wxEXPAND, 8);

  entrada = new wxTextCtrl(painel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(-1, 64),
                           wxTE_MULTILINE | wxTE_WORDWRAP);
  // GTK's multi-line control has no length limit: the counter turns red
  // above the limit and sending refuses such a text.
  vertical->Add(entrada, 0, wxLEFT | wxRIGHT | wxTOP | wxEXPAND, 8);

  auto* base = new wxBoxSizer(wxHORIZONTAL);
  rotuloAjuda = new wxStaticText(
      painel, wxID_ANY, wxString::FromUTF8("Enter envia; Shift+Enter quebra a linha.   0/2000"));
  base->Add(rotuloAjuda, 1, wxALIGN_CENTER_VERTICAL);
  botaoAnexar = new wxButton(painel, wxID_ANY, wxString::FromUTF8("Anexar arquivo..."));
  // Read through `this` because the parameter of the same name was already moved from in the
  // initializer list.
  botaoAnexar->SetToolTip(wxString::FromUTF8(
      "Envia um arquivo à atendente (até " + xaTamanhoLegivel(this->configAnexos.limite) +
      "). Para enviar um print, copie a tela e cole aqui com Ctrl+V."));
  base->Add(botaoAnexar, 0, wxRIGHT, 6);
  botaoEnviar = new wxButton(painel, wxID_ANY, wxString::FromUTF8("Enviar"));
  base->Add(botaoEnviar, 0);
  vertical->Add(base, 0, wxALL | wxEXPAND, 8);

  painel->SetSizer(vertical);
  SetMinSize(wxSize(360, 400));
  // The unbroken text is kept so that each new width breaks the original again, not lines already
  // cut for another width.
  textoAjuda = rotuloAjuda->GetLabel();
  // The two labels take as many lines as their texts need at the width the
  // window gives them: broken again after every change of width (deferred,
  // never inside the size event).
  painel->Bind(wxEVT_SIZE, [this](wxSizeEvent& evento) {
    evento.Skip();
    if (evento.GetSize().GetWidth() != larguraQuebra) {
      // The width is tested again when the posted call runs: during a drag several calls can be
      // queued, and those that find the width already handled do nothing.
      postagem.xPostar([this] {
        if (GetClientSize().GetWidth() != larguraQuebra) xQuebrarRotulos();
      });
    }
  });

  botaoMenor->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { xMudarFonte(-1); });
  botaoMaior->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { xMudarFonte(+1); });
  historicoTexto->Bind(wxEVT_LEFT_UP, &JanelaChat::xAoCliqueHistorico, this);
  historicoTexto->Bind(wxEVT_MOTION, &JanelaChat::xAoMoverHistorico, this);
  escolhaAnexo->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { xAtualizarControles(); });
  botaoSalvar->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { xBaixarAnexo(false); });
  botaoAbrir->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { xBaixarAnexo(true); });
  entrada->Bind(wxEVT_KEY_DOWN, &JanelaChat::xAoTecla, this);
  entrada->Bind(wxEVT_TEXT, &JanelaChat::xAoTextoDigitado, this);
  entrada->Bind(wxEVT_TEXT_PASTE, &JanelaChat::xAoColar, this);
  botaoEnviar->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { xEnviar(); });
  botaoAnexar->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { xEscolherArquivo(); });
  Bind(wxEVT_CLOSE_WINDOW, &JanelaChat::xAoFechar, this);
  // From here on the rule runs again on each state change and each choice of an attachment.
  xAtualizarControles();
  xQuebrarRotulos();
}

// Posted calls capture `this`, so posting is ended before the members are destroyed.
JanelaChat::~JanelaChat() { postagem.xEncerrar(); }

void JanelaChat::xMostrarEstado(const EstadoConversaChat& novo) {
  // A copy is kept because the rule is also applied later, without the conversation, when the user
  // picks another attachment.
  estado = novo;
  xAtualizarControles();
}

void JanelaChat::xDefinirTitulo(const std::string& titulo) { SetTitle(wxString::FromUTF8(titulo)); }

// The items, the drawn text and the values that go with it are reset together: a leftover region
// would refer to text that is gone, and an empty history is again at the start of a line.
void JanelaChat::xLimparSessao() {
  itens.clear();
  xAtualizarListaAnexos();
  historicoTexto->Clear();
  regioes.clear();
  noInicioDeLinha = true;
  entrada->Clear();
  if (IsShown()) Hide();
}

void JanelaChat::xDevolverTexto(const std::string& texto) {
  // Whatever the user has typed in the meantime wins over the text being returned.
  if (!entrada->IsEmpty()) return;
  // ChangeValue sends no text event, unlike SetValue, so the counter must be updated by hand
  // below.
  entrada->ChangeValue(wxString::FromUTF8(texto));
  entrada->SetInsertionPointEnd();
  xAtualizarContador();
}

bool JanelaChat::xlAbrirArquivo(const std::filesystem::path& caminho) {
  // An empty `abrir` counts as a failure to open, not as an error to throw.
  return abrir && abrir(xaTextoCaminho(caminho));
}

void JanelaChat::xAtualizarControles() {
  const bool sessao = estado.chamadoId != 0;
  const bool ocupado = estado.ocupado;
  // Sending needs a session, a connection, no item waiting for its echo and no transfer under way.
  // While an echo is awaited both send buttons are off, but the input stays enabled, so the user
  // can go on typing the next message.
  const bool podeEnviar = sessao && estado.conectado && !estado.aguardandoEco && !ocupado;
  botaoEnviar->Enable(podeEnviar);
  botaoAnexar->Enable(podeEnviar);
  entrada->Enable(sessao);
  escolhaAnexo->Enable(!ocupado);
  const int selecao = escolhaAnexo->GetSelection();
  // GetSelection gives -1 when nothing is chosen; the upper bound also guards against a selection
  // beyond the `anexos` list.
  const bool selecionado = selecao >= 0 && static_cast<std::size_t>(selecao) < anexos.size();
  botaoSalvar->Enable(selecionado && !ocupado);
  // `selecionado` must stay first: it keeps the index from being used when there is no valid
  // choice.
  botaoAbrir->Enable(selecionado && anexos[static_cast<std::size_t>(selecao)].imagem && !ocupado);
}

void JanelaChat::xPosicionar() {
  // Placed once only, so a window the user has moved stays there when it is shown again.
  if (posicionada) return;
  posicionada = true;
  const wxRect area = wxDisplay(0u).GetClientArea();
  const wxSize tamanho = GetSize();
  // Bottom right corner with a 16-pixel margin. For a client area of 1920 x 1040 at 0,0 and a
  // window of 420 x 520, x is 1920 - 1 - 420 - 16 = 1483 and y is 1040 - 1 - 520 - 16 = 503.
  Move(area.x + area.width - 1 - tamanho.x - 16, area.y + area.height - 1 - tamanho.y - 16);
}

void JanelaChat::xMostrar() {
  xExigirThreadUi("JanelaChat::xMostrar");
  xPosicionar();
  // A minimized window is restored first; otherwise it could be shown and raised while still an
  // icon.
  if (IsIconized()) Iconize(false);
  Show();
  Raise();
  entrada->SetFocus();
  xRolarParaFim();
}

void JanelaChat::xMostrarSemAtivar() {
  xExigirThreadUi("JanelaChat::xMostrarSemAtivar");
  // A window already shown is neither moved nor scrolled here, so someone reading older messages
  // keeps their place.
  if (!IsShown()) {
    xPosicionar();
    ShowWithoutActivating();
    xRolarParaFim();
  }
  const wxWindow* foco = wxWindow::FindFocus();
  // No focus at all, or focus in another top-level window, means the user may not notice the item,
  // so attention is requested. The const_cast is there because wxGetTopLevelParent takes a
  // non-const pointer.
  if (foco == nullptr || wxGetTopLevelParent(const_cast<wxWindow*>(foco)) != this) {
    RequestUserAttention(wxUSER_ATTENTION_INFO);
  }
}

void JanelaChat::xRolarParaFim() {
  const long fim = historicoTexto->GetLastPosition();
  // The insertion point goes to the end as well, so the caret and the visible part agree.
  historicoTexto->SetInsertionPoint(fim);
  historicoTexto->ShowPosition(fim);
}

void JanelaChat::xAviso(const std::string& texto, bool erro) {
  rotuloAviso->SetForegroundColour(erro ? xoCorErro() : GetForegroundColour());
  // Only the unbroken text is stored here; xQuebrarRotulos puts it in the label and can break it
  // again when the width changes. An empty text clears the line the same way.
  textoAviso = wxString::FromUTF8(texto);
  xQuebrarRotulos();
}

// Breaks both labels from their stored full texts for the present width, and lays the panel out
// again only if a text or a minimum size really changed.
void JanelaChat::xQuebrarRotulos() {
  const int largura = GetClientSize().GetWidth();  // the panel fills the window
  // Recorded so that the size handler can tell that this width has been dealt with.
  larguraQuebra = largura;
  bool mudou = false;
  const auto quebrar = [&mudou](wxStaticText* rotulo, const wxString& texto, int larguraTexto) {
    const wxString linhas = xaQuebrarParaLargura(rotulo, texto, larguraTexto);
    const wxSize tamanho = xoTamanhoTexto(rotulo, linhas);
    // As plain text: a "&" in a file name is no mnemonic.
    if (rotulo->GetLabelText() != linhas) {
      rotulo->SetLabelText(linhas);
      mudou = true;
    }
    // The explicit minimum makes the sizer reserve the height of all the lines; a notice that
    // grows from one line to two pushes the history smaller instead of being cut.
    if (rotulo->GetMinSize() != tamanho) {
      rotulo->SetMinSize(tamanho);
      mudou = true;
    }
    // Done even when the text is the same, because xAviso may have changed just the colour.
    rotulo->Refresh();
  };
  // The notice: the client width less 20 pixels, never under 200.
  quebrar(rotuloAviso, textoAviso, std::max(200, largura - 20));
  // The help line: what the bottom row leaves beside its two buttons.
  const int botoes =
      botaoAnexar->GetBestSize().GetWidth() + 6 + botaoEnviar->GetBestSize().GetWidth();
  // The 16 are the row's borders of 8 pixels on each side, and the 6 counted in `botoes` is the
  // gap between the buttons. With a width of 420 and 220 for the buttons, 184 pixels remain; the
  // floor of 40 keeps the width positive in a very narrow window.
  quebrar(rotuloAjuda, textoAjuda, std::max(40, largura - 16 - botoes));
  if (mudou) painel->Layout();
}

void JanelaChat::xDefinirFonte(int percentual, std::function<void(int)> gravar) {
  // The function is only stored: applying the initial size does not call it, while later changes
  // through xMudarFonte do.
  gravarFonte = std::move(gravar);
  tamanhoFonte = xnTamanhoFonteChatValido(percentual);
  xAplicarFonte();
}

void JanelaChat::xMudarFonte(int direcao) {
  const int proximo = xnProximoTamanhoFonteChat(tamanhoFonte, direcao);
  // At the end of the table nothing changes, so the history is not drawn again and nothing is
  // saved.
  if (proximo == tamanhoFonte) return;
  tamanhoFonte = proximo;
  xAplicarFonte();
  if (gravarFonte) gravarFonte(tamanhoFonte);
}

void JanelaChat::xAplicarFonte() {
  wxFont fonte = fonteBase;
  // Scaled from the base font, not the current one, so repeated steps do not add up: a base of 10
  // points at 150 gives 15, and going back to 100 gives exactly 10. Fractional points keep
  // neighbouring sizes distinct.
  fonte.SetFractionalPointSize(fonteBase.GetFractionalPointSize() * tamanhoFonte / 100.0);
  historicoTexto->SetFont(fonte);
  // A button is disabled when a step its way would return the same size, that is, at that end of
  // the table.
  botaoMenor->Enable(xnProximoTamanhoFonteChat(tamanhoFonte, -1) != tamanhoFonte);
  botaoMaior->Enable(xnProximoTamanhoFonteChat(tamanhoFonte, +1) != tamanhoFonte);
  // The history is drawn again so that the text already shown takes the new size too.
  xRenderizarTudo();
}

void JanelaChat::xAoFechar(wxCloseEvent& evento) {
  // A close by the user only hides the window, so the session and its history survive. It is
  // destroyed when `podeFechar` is set or when the event cannot be vetoed.
  if (evento.CanVeto() && !podeFechar) {
    evento.Veto();
    Hide();
    return;
  }
  // Destroy rather than delete: wxWidgets delays the removal of a top-level window until its
  // pending events have been handled.
  Destroy();
}

}  // namespace vantor
