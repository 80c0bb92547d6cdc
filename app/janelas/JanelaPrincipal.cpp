/*
 * Builds the main window and keeps it in step with the support session, which holds the state and
 * does the work. The session reports changes through xAoMudar, and the window then reads titles,
 * attendants and permissions back from it; clicks and menu choices go the other way. Work that
 * could destroy a control during its own event, or open a dialog inside the constructor, is posted
 * instead of called. Everything here belongs to the UI thread except the diagnostic, which runs on
 * a session worker and returns its text to xMostrarDiagnostico.
 */
#include "app/janelas/JanelaPrincipal.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "app/janelas/CabecalhoJanela.h"
#include "app/janelas/Cor.h"
#include "app/janelas/IconeBandeja.h"
#include "app/janelas/JanelaAtivacao.h"
#include "app/janelas/TextoAjustavel.h"
#include "app/partes/Diagnostico.h"
#include "app/sessao/TextosStatus.h"
#include "base/Catalogo.h"
#include "base/Configuracao.h"
#include "base/Log.h"
#include "base/Sistema.h"
#include "base/Validacao.h"
#include "dialogos/TextoUi.h"

namespace vantor {

namespace {

// The ids tie each menu item to its Bind call in xMontarMenu and must differ from each other.
constexpr int kIdVerificar = 6001;
constexpr int kIdInicioComSessao = 6003;

}  // namespace

// Leaves 20 pixels of the screen's usable height free, with maximo as the upper bound and 580 as
// the lower. With maximo 760, an area of 1080 gives 760, one of 700 gives 680, and one of 500
// gives 580, taller than the area. The lower bound wins because it is also the window's minimum
// height.
int xnAlturaJanela(int alturaAreaTela, int maximo) {
  int altura = std::min(alturaAreaTela - 20, maximo);
  return altura < 580 ? 580 : altura;
}

JanelaPrincipal::JanelaPrincipal(const ConfigFabrica& fabrica, ConfiguracaoLocal& config,
                                 SessaoSuporte& sessaoMostrada, DependenciasJanela deps)
    : wxFrame(nullptr, wxID_ANY, xoTexto("Suporte " + fabrica.nomeMarca), wxDefaultPosition,
              wxSize(560, 660), wxDEFAULT_FRAME_STYLE, "frame"),
      fabrica(fabrica),
      config(config),
      dependencias(std::move(deps)),
      sessao(&sessaoMostrada) {
  // Without a surface creator the drawing object gets a null surface.
  desenho = std::make_unique<DesenhoAtendente>(
      dependencias.criarSuperficieDesenho ? dependencias.criarSuperficieDesenho() : nullptr,
      [this](const std::string& json) {
        // The engine is looked up for each message and may be absent; the message is then dropped.
        if (MotorTela* motor = sessao->xoMotorTela()) motor->xEnviarAoPainel(json);
      },
      [this] { xLimparDesenho(true); });

  SetIcons(xoIconesJanela(fabrica));
  xMontarMenu();
  // Must follow xMontarMenu, which creates the check item dereferenced here.
  inicioComSessao = std::make_unique<InicioComSessao>(
      *this, fabrica, config, *itemInicioComWindows,
      [this](bool mostrar) { xAtualizarBandeja(mostrar); },
      [this] { return sessao->xlEncerrando(); });
  xMontarInterface();
  Bind(wxEVT_CLOSE_WINDOW, &JanelaPrincipal::xAoFechar, this);
  // The session learns of its view only once the controls exist, since a change it reports makes
  // xAtualizarStatus write to them.
  sessao->xDefinirVista(this);
  // Posted because the first start may ask a question, and its modal loop would otherwise run
  // inside the constructor.
  postagem.xPostar([this] { inicioComSessao->xPrepararInicioComWindows(); });
}

JanelaPrincipal::~JanelaPrincipal() {
  // Posting ends first, so that no queued click or start-up call reaches a window being taken
  // apart.
  postagem.xEncerrar();
  xEncerrarTudo();  // nothing when the shut-down already ran
  // Destroyed from the main loop (Destroy), once every modal dialog that the
  // end closed has returned to its caller: the parts go now, while the
  // controls they show in still exist.
  sessao->xSoltarComplementos();
  // Detached after the parts are released and before the controls go, so the session keeps no
  // pointer to a destroyed view.
  sessao->xDefinirVista(nullptr);
  xAtualizarBandeja(false);
}

void JanelaPrincipal::xMontarMenu() {
  auto* menu = new wxMenu;
  itemVerificar = menu->Append(kIdVerificar, xoTexto("&Verificar"));
  itemInicioComWindows = menu->AppendCheckItem(
      kIdInicioComSessao, xoTexto("Iniciar com a &sessão (fica perto do relógio)"));
  menu->AppendSeparator();
  menu->Append(wxID_EXIT, xoTexto("&Sair"));
  auto* barra = new wxMenuBar;
  barra->Append(menu, xoTexto("&Suporte"));
  SetMenuBar(barra);
  Bind(
      wxEVT_MENU, [this](wxCommandEvent&) { xAoMenuVerificar(); }, kIdVerificar);
  Bind(
      wxEVT_MENU,
      [this](wxCommandEvent& evento) {
        // wxWidgets has already toggled the item when the event arrives, so IsChecked() is the
        // state the user wants.
        inicioComSessao->xAoMenuInicioComWindows(evento.IsChecked());
      },
      kIdInicioComSessao);
  Bind(
      wxEVT_MENU, [this](wxCommandEvent&) { xSairDeVez(); }, wxID_EXIT);
}

void JanelaPrincipal::xMontarInterface() {
  const wxColour fundo = xoCor(fabrica.corFundo, *wxWHITE);
  auto* raiz = new wxPanel(this, wxID_ANY);
  raiz->SetBackgroundColour(fundo);
  auto* sizerRaiz = new wxBoxSizer(wxVERTICAL);
  sizerRaiz->Add(xoMontarCabecalho(raiz), 0, wxEXPAND, 0);

  abas = new wxNotebook(raiz, wxID_ANY);
  paginaSuporte = new wxPanel(abas, wxID_ANY);
  paginaSuporte->SetBackgroundColour(fundo);
  auto* sizerPagina = new wxBoxSizer(wxVERTICAL);

  auto* caixaSituacao = new wxStaticBoxSizer(wxVERTICAL, paginaSuporte, xoTexto("Situação"));
  // The controls of a static box sizer are made as children of its box, not of the page; the
  // attendants' list below does the same.
  wxWindow* dentro = caixaSituacao->GetStaticBox();
  textoTitulo = new wxStaticText(dentro, wxID_ANY, wxString());
  wxFont negrito = textoTitulo->GetFont();
  negrito.SetPointSize(negrito.GetPointSize() + 2);
  negrito.SetWeight(wxFONTWEIGHT_BOLD);
  textoTitulo->SetFont(negrito);
  caixaSituacao->Add(textoTitulo, 0, wxEXPAND | wxALL, 6);
  textoDetalhe = new wxStaticText(dentro, wxID_ANY, wxString());
  caixaSituacao->Add(textoDetalhe, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 6);

  auto* linhaBotoes = new wxBoxSizer(wxHORIZONTAL);
  botaoReativar = new wxButton(dentro, wxID_ANY, xoTexto("Ativar novamente"));
  // Stays hidden until xAtualizarStatus finds reativarVisivel set in the session's texts.
  botaoReativar->Hide();
  botaoReativar->Bind(wxEVT_BUTTON, &JanelaPrincipal::xAoReativar, this);
  linhaBotoes->Add(botaoReativar, 0, wxRIGHT, 6);
  botaoDesconectar = new wxButton(dentro, wxID_ANY, xoTexto("Desconectar"));
  botaoDesconectar->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { sessao->xAoDesconectar(); });
  linhaBotoes->Add(botaoDesconectar, 0);
  caixaSituacao->Add(linhaBotoes, 0, wxALIGN_RIGHT | wxALL, 6);

  // Kept so that xoAreas can hand these places to the code that adds its own controls to the
  // window.
  dentroSituacao = dentro;
  sizerSituacao = caixaSituacao;
  sizerBotoes = linhaBotoes;
  sizerPagina->Add(caixaSituacao, 0, wxEXPAND | wxALL, 10);

  auto* caixaAtendentes =
      new wxStaticBoxSizer(wxVERTICAL, paginaSuporte, xoTexto("Atendentes — clique para chamar"));
  painelAtendentes =
      new wxScrolledWindow(caixaAtendentes->GetStaticBox(), wxID_ANY, wxDefaultPosition,
                           wxSize(-1, 200), wxVSCROLL | wxHSCROLL);
  // A horizontal step of 0 leaves only vertical scrolling, in steps of 10 pixels.
  painelAtendentes->SetScrollRate(0, 10);
  // Its list scrolls: at the window's smallest size, with a voice call's
  // lines and buttons above it, it may shrink to about one attendant.
  painelAtendentes->SetMinSize(wxSize(-1, FromDIP(40)));
  sizerAtendentes = new wxBoxSizer(wxVERTICAL);
  painelAtendentes->SetSizer(sizerAtendentes);
  caixaAtendentes->Add(painelAtendentes, 1, wxEXPAND | wxALL, 6);
  sizerPagina->Add(caixaAtendentes, 1, wxEXPAND | wxLEFT | wxRIGHT, 10);
  paginaSuporte->SetSizer(sizerPagina);
  abas->AddPage(paginaSuporte, xoTexto("Suporte"), true);

  sizerRaiz->Add(abas, 1, wxEXPAND | wxALL, 6);
  raiz->SetSizer(sizerRaiz);
  xAjustarTamanho();
}

void JanelaPrincipal::xAjustarTamanho() {
  SetMinSize(wxSize(500, 580));
  // A window that lies on no display gives wxNOT_FOUND, which would be an invalid index for
  // wxDisplay; the first display is used then.
  int indice = wxDisplay::GetFromWindow(this);
  if (indice == wxNOT_FOUND) indice = 0;
  const wxRect area = wxDisplay(static_cast<unsigned>(indice)).GetClientArea();
  // Only the height is adapted to the screen; the width stays as the constructor set it.
  SetSize(wxSize(GetSize().GetWidth(), xnAlturaJanela(area.GetHeight(), FromDIP(760))));
  Centre(wxBOTH);
}

void JanelaPrincipal::xAoReativar(wxCommandEvent&) {
  // A new enrolment is offered only while the server refuses the present one. The state is tested
  // again here because it may have changed since the button was last shown.
  if (sessao->xlEncerrando() || sessao->xoEstadoWs() != EstadoWs::ativacaoRecusada) return;
  if (xlAtivarNovamente(this, fabrica, config, sessao->xoAgenda(), sessao->xoSequencias())) {
    // Reconnects only after a new enrolment is stored; a cancelled dialog leaves the session as it
    // was.
    sessao->xReconectar();
  }
}

// The pointers are set by xMontarInterface and stay null before it. The window keeps ownership;
// whoever receives them must not use them after its end.
AreasJanela JanelaPrincipal::xoAreas() {
  AreasJanela areas;
  areas.pagina = paginaSuporte;
  areas.situacao = dentroSituacao;
  areas.sizerSituacao = sizerSituacao;
  areas.botoes = sizerBotoes;
  areas.abas = abas;
  return areas;
}

void JanelaPrincipal::xFecharParaReiniciar() {
  // Both flags are set before Close, which delivers the close event at once, before it returns.
  // The argument true makes that close one that cannot be vetoed.
  reiniciando = true;
  sairDeVez = true;
  Close(true);
}

void JanelaPrincipal::xAoDesenho(const ComandoEntrada& comando, const RegiaoCaptura& regiao) {
  // The notice appears only for commands that xlAoDesenho answers with true.
  if (desenho->xlAoDesenho(comando, regiao)) xMostrarAvisoDesenho(regiao);
}

// The status is refreshed on each change, but the attendants' buttons are rebuilt only when the
// change says so, as rebuilding destroys and recreates them all.
void JanelaPrincipal::xAoMudar(const MudancaSessao& mudanca) {
  if (mudanca.limparDesenho) xLimparDesenho(false);
  if (mudanca.atencao) RequestUserAttention(wxUSER_ATTENTION_INFO);
  xAtualizarStatus();
  if (mudanca.atendentes) xAtualizarAtendentes();
}

void JanelaPrincipal::xTique() {
  xExigirThreadUi("JanelaPrincipal::xTique");
  sessao->xAoTique();
}

void JanelaPrincipal::xAoTemporizador(wxTimerEvent&) { xTique(); }

void JanelaPrincipal::xAtualizarStatus() {
  xExigirThreadUi("JanelaPrincipal::xAtualizarStatus");
  const TextosStatus textos = sessao->xoTextosStatus();
  textoTitulo->SetLabel(xoTexto(textos.titulo));
  textoDetalhe->SetLabel(xoTexto(textos.detalhe));
  // SetLabel has just replaced the text together with its old line breaks, so it is wrapped again
  // on each update.
  textoDetalhe->Wrap(400);
  botaoDesconectar->Enable(textos.desconectarHabilitado);
  // The button's surroundings are laid out again only when its visibility flips, since showing or
  // hiding it moves its neighbour.
  if (botaoReativar->IsShown() != textos.reativarVisivel) {
    botaoReativar->Show(textos.reativarVisivel);
    botaoReativar->GetParent()->Layout();
    Layout();
  }
  sessao->xoComplementos().xAtualizar(textos);
  // The menu item follows the same two conditions that xAoMenuVerificar tests, so verificando must
  // be changed before this method is called.
  itemVerificar->Enable(!verificando && !sessao->xlEncerrando());
  if (paginaSuporte != nullptr) paginaSuporte->Layout();
  Layout();
}

void JanelaPrincipal::xAtualizarAtendentes() {
  // Freeze holds back repainting while the list is emptied and refilled; it needs the matching
  // Thaw below, so no return may be added between them.
  painelAtendentes->Freeze();
  // The argument true destroys the old buttons and texts too, not just their places in the sizer.
  sizerAtendentes->Clear(true);
  const bool podeChamar = sessao->xlPodeChamar();
  const std::vector<AtendenteInfo>& atendentes = sessao->xoAtendentes();
  bool algumOnline = false;
  for (const AtendenteInfo& atendente : atendentes) algumOnline = algumOnline || atendente.online;
  // An empty list counts as nobody online. The text then depends on the connection: authenticated
  // means nobody is available, any other state means the server is still awaited.
  if (!algumOnline) {
    const char* texto = sessao->xoEstadoWs() == EstadoWs::autenticado
                            ? "Nenhuma atendente on-line no momento."
                            : "Aguardando o servidor...";
    sizerAtendentes->Add(new wxStaticText(painelAtendentes, wxID_ANY, xoTexto(texto)), 0, wxALL, 6);
  }
  for (const AtendenteInfo& atendente : atendentes) {
    if (!atendente.online) continue;
    auto* botao = new wxButton(painelAtendentes, wxID_ANY,
                               xoTexto(xaRotuloAtendente(atendente.nome, atendente.ocupada)));
    botao->Enable(podeChamar);
    // Copied into the click handler, because the session's list may have changed by the time of
    // the click and the loop's reference would no longer be valid.
    const std::int64_t id = atendente.id;
    const std::string nome = atendente.nome;
    // The click's work runs after the click's own handling: it rebuilds this
    // list, which destroys the button whose event is being handled.
    botao->Bind(wxEVT_BUTTON, [this, id, nome](wxCommandEvent&) {
      postagem.xPostar([this, id, nome] { sessao->xAoClicarAtendente(id, nome); });
    });
    sizerAtendentes->Add(botao, 0, wxEXPAND | wxBOTTOM, 4);
  }
  // Recomputes the scrollable size from the new content; without it the scroll bar would keep to
  // the previous list.
  painelAtendentes->FitInside();
  painelAtendentes->Thaw();
  painelAtendentes->Layout();
}

void JanelaPrincipal::xAoMenuVerificar() {
  if (verificando || sessao->xlEncerrando()) return;
  // What the diagnostic looks at, as the session shows it now; it runs on
  // the session's diagnostic worker.
  auto diagnostico = [fabrica = sessao->xoFabrica(), &local = sessao->xoConfig(),
                      motor = sessao->xoMotorTela(), estado = sessao->xoEstadoWs(),
                      sistemas = sessao->xoSistemasCliente(),
                      pasta = sessao->xoPastaTemporaria(), plataforma = sessao->xoPlataforma()] {
    return xaTextoDiagnostico(
        xoExecutarDiagnostico(fabrica, local, motor, estado, sistemas, pasta, plataforma));
  };
  if (!sessao->xlVerificar(std::move(diagnostico),
                           [this](const std::string& texto) { xMostrarDiagnostico(texto); })) {
    return;
  }
  // Set only once the session has accepted the work: xMostrarDiagnostico is what clears it, and
  // after a refusal that would not be called.
  verificando = true;
  xAtualizarStatus();
}

void JanelaPrincipal::xMostrarDiagnostico(const std::string& texto) {
  // Cleared before the test for the shut-down, and the status refreshed before the dialog opens,
  // so "Verificar" is enabled again without waiting for the dialog to close.
  verificando = false;
  if (sessao->xlEncerrando()) return;
  xAtualizarStatus();
  wxDialog dialogo(this, wxID_ANY, xoTexto("Verificar — diagnóstico"), wxDefaultPosition,
                   wxSize(720, 440), wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  auto* campo = new wxTextCtrl(&dialogo, wxID_ANY, xoTexto(texto), wxDefaultPosition, wxDefaultSize,
                               wxTE_MULTILINE | wxTE_READONLY | wxHSCROLL);
  campo->SetFont(wxFont(9, wxFONTFAMILY_TELETYPE, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL));
  sizer->Add(campo, 1, wxEXPAND | wxALL, 8);
  sizer->Add(dialogo.CreateStdDialogButtonSizer(wxOK), 0, wxEXPAND | wxALL, 8);
  dialogo.SetSizer(sizer);
  // The dialog lives on the stack and its controls are destroyed with it; ShowModal returns only
  // after it was closed.
  dialogo.ShowModal();
}

}  // namespace vantor
