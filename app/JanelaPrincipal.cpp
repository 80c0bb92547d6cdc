/*
 * Builds the main window, shows the state of the support call and runs the diagnosis. The
 * constructor loads stored state, builds menu and page, plugs in the parts, and only then starts
 * the timer, the connection and the engine. From then on the members hold the state, and
 * xAtualizarStatus and xAtualizarAtendentes redraw the controls from it. Work that must wait for
 * the current event handler to end, or come back from the diagnosis thread, goes through postagem.
 */
#include "app/JanelaPrincipal.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/gauge.h>
#include <wx/menu.h>
#include <wx/mstream.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/wrapsizer.h>

#include <unistd.h>

#include "app/Diagnostico.h"
#include "app/IconeBandeja.h"
#include "app/TextoAjustavel.h"
#include "app/TextosStatus.h"
#include "base/Catalogo.h"
#include "base/Configuracao.h"
#include "base/Log.h"
#include "base/Sistema.h"
#include "base/Validacao.h"

namespace vantor {

namespace {

constexpr int kIdVerificar = 6001;
constexpr int kIdInicioComSessao = 6003;

wxString xoTexto(const std::string& utf8) { return wxString::FromUTF8(utf8); }

}  // namespace

// The height is fixed at 48 and the width follows: 300 by 100 gives 300 * 48 / 100 = 144. A height
// of zero or less counts as 1 to keep the division valid, and a width that rounds down to 0
// becomes 1, since an image needs at least one pixel.
wxSize xoTamanhoLogo(int largura, int altura) {
  const int h = altura <= 0 ? 1 : altura;
  const int w = largura * 48 / h;
  return wxSize(w < 1 ? 1 : w, 48);
}

// Leaves 20 pixels of the screen free, up to maximo, but never goes below 580. With a maximo of
// 760, a usable height of 768 gives 748, 1080 gives 760, and 590 gives 570, raised to 580.
int xnAlturaJanela(int alturaAreaTela, int maximo) {
  int altura = std::min(alturaAreaTela - 20, maximo);
  return altura < 580 ? 580 : altura;
}

JanelaPrincipal::JanelaPrincipal(const ConfigFabrica& fabrica, ConfiguracaoLocal& config,
                                 DependenciasJanela deps)
    : wxFrame(nullptr, wxID_ANY, xoTexto("Suporte " + fabrica.nomeMarca), wxDefaultPosition,
              wxSize(560, 660), wxDEFAULT_FRAME_STYLE, "frame"),
      fabrica(fabrica),
      config(config),
      dependencias(std::move(deps)),
      temporizador(this, wxID_ANY) {
  if (!dependencias.sairAgora) dependencias.sairAgora = [] { _exit(0); };
  if (!dependencias.etapasInadiaveis) {
    // The empty deleter wraps an object this pointer does not own, so dropping the last shared_ptr
    // leaves it alone.
    dependencias.etapasInadiaveis =
        std::shared_ptr<EtapasInadiaveis>(&xoEtapasInadiaveis(), [](auto*) {});
  }
  sistemasCliente = config.xoSistemasClienteGravados();
  std::string erro;
  pastaTemporaria = xoPastaTemporariaApp(erro);
  // A do-nothing set comes first, so complementos is not null while the menu and page are built;
  // it stays in use when the factory is absent or returns null.
  complementos = std::make_unique<ComplementosJanela>();

  SetIcons(xoIconesJanela(fabrica));
  xMontarMenu();
  xMontarInterface();
  // The factory receives this window, so it runs after xMontarInterface: by then xoAreas returns
  // real panels and sizers.
  if (dependencias.criarComplementos) {
    if (auto partes = dependencias.criarComplementos(*this)) complementos = std::move(partes);
  }

  Bind(wxEVT_TIMER, &JanelaPrincipal::xAoTemporizador, this, temporizador.GetId());
  Bind(wxEVT_CLOSE_WINDOW, &JanelaPrincipal::xAoFechar, this);
  temporizador.Start(dependencias.periodoTemporizadorMs);

  xIniciarWs();
  xCriarMotor();
  xAtualizarStatus();
  xAtualizarAtendentes();
  postagem.xPostar([this] { xPrepararInicioComWindows(); });
}

JanelaPrincipal::~JanelaPrincipal() {
  // Posting ends before the teardown: the functions handed to postagem capture this and must not
  // run on a window being destroyed.
  postagem.xEncerrar();
  xEncerrarTudo();  // nothing when the shut-down already ran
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
      wxEVT_MENU, [this](wxCommandEvent& evento) { xAoMenuInicioComWindows(evento.IsChecked()); },
      kIdInicioComSessao);
  // This choice leaves through xSairDeVez, whereas the frame's close button sends the close event
  // that xAoFechar handles.
  Bind(
      wxEVT_MENU, [this](wxCommandEvent&) { xSairDeVez(); }, wxID_EXIT);
}

wxPanel* JanelaPrincipal::xoMontarCabecalho(wxWindow* pai) {
  auto* painel = new wxPanel(pai, wxID_ANY);
  painel->SetBackgroundColour(xoCor(fabrica.corPrimaria, wxColour(0, 70, 140)));
  auto* sizer = new wxBoxSizer(wxHORIZONTAL);
  if (fabrica.logoPng != nullptr && fabrica.tamanhoLogoPng > 0) {
    wxMemoryInputStream fluxo(fabrica.logoPng, fabrica.tamanhoLogoPng);
    wxImage imagem;
    if (imagem.LoadFile(fluxo, wxBITMAP_TYPE_PNG) && imagem.IsOk()) {
      const wxSize tamanho = xoTamanhoLogo(imagem.GetWidth(), imagem.GetHeight());
      imagem.Rescale(tamanho.GetWidth(), tamanho.GetHeight(), wxIMAGE_QUALITY_HIGH);
      sizer->Add(new wxStaticBitmap(painel, wxID_ANY, wxBitmap(imagem)), 0,
                 wxALIGN_CENTER_VERTICAL | wxALL, 10);
    }
  }
  auto* titulo = new wxStaticText(painel, wxID_ANY, xoTexto("Suporte " + fabrica.nomeMarca));
  titulo->SetForegroundColour(xoCor(fabrica.corTextoPrimaria, *wxWHITE));
  wxFont fonte = titulo->GetFont();
  fonte.SetPointSize(fonte.GetPointSize() + 5);
  fonte.SetWeight(wxFONTWEIGHT_BOLD);
  titulo->SetFont(fonte);
  sizer->Add(titulo, 1, wxALIGN_CENTER_VERTICAL | wxALL, 10);
  painel->SetSizer(sizer);
  return painel;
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
  // The static box, not the page, is the parent of the controls inside it; xoAreas hands out the
  // same window so that the parts create theirs in the same place.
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
  botaoReativar->Hide();
  botaoReativar->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { xAoReativar(); });
  linhaBotoes->Add(botaoReativar, 0, wxRIGHT, 6);
  botaoDesconectar = new wxButton(dentro, wxID_ANY, xoTexto("Desconectar"));
  botaoDesconectar->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { xAoDesconectar(); });
  linhaBotoes->Add(botaoDesconectar, 0);
  caixaSituacao->Add(linhaBotoes, 0, wxALIGN_RIGHT | wxALL, 6);

  dentroSituacao = dentro;
  sizerSituacao = caixaSituacao;
  sizerBotoes = linhaBotoes;
  sizerPagina->Add(caixaSituacao, 0, wxEXPAND | wxALL, 10);

  auto* caixaAtendentes =
      new wxStaticBoxSizer(wxVERTICAL, paginaSuporte, xoTexto("Atendentes — clique para chamar"));
  painelAtendentes =
      new wxScrolledWindow(caixaAtendentes->GetStaticBox(), wxID_ANY, wxDefaultPosition,
                           wxSize(-1, 200), wxVSCROLL | wxHSCROLL);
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
  // The same 580 is the floor in xnAlturaJanela, so the computed height does not fall below the
  // minimum set here.
  SetMinSize(wxSize(500, 580));
  int indice = wxDisplay::GetFromWindow(this);
  // A window that lies on no display gives wxNOT_FOUND, which must not reach the unsigned cast;
  // the first display is used instead.
  if (indice == wxNOT_FOUND) indice = 0;
  const wxRect area = wxDisplay(static_cast<unsigned>(indice)).GetClientArea();
  SetSize(wxSize(GetSize().GetWidth(), xnAlturaJanela(area.GetHeight(), FromDIP(760))));
  Centre(wxBOTH);
}

// The pointers are borrowed: the window tree owns what they point to, and they are filled once
// xMontarInterface has run.
AreasJanela JanelaPrincipal::xoAreas() {
  AreasJanela areas;
  areas.pagina = paginaSuporte;
  areas.situacao = dentroSituacao;
  areas.sizerSituacao = sizerSituacao;
  areas.botoes = sizerBotoes;
  areas.abas = abas;
  return areas;
}

bool JanelaPrincipal::xlEnviar(const std::string& texto) {
  // The client lives as long as the window (a new enrolment reconnects it).
  return clienteWs != nullptr && clienteWs->xlEnviar(texto);
}

void JanelaPrincipal::xFecharParaReiniciar() {
  // Both flags are set first because Close(true) runs xAoFechar before it returns.
  reiniciando = true;
  sairDeVez = true;
  Close(true);
}

std::string JanelaPrincipal::xaAtendenteChat() const {
  // The namespace is needed: inside the class the plain name finds this member, which takes no
  // arguments, and the call would not compile.
  return vantor::xaAtendenteChat(chamado.estado, nomeAtendenteChamada, chamado.nomeAtendente);
}

void JanelaPrincipal::xAtualizarStatus() {
  xExigirThreadUi("JanelaPrincipal::xAtualizarStatus");
  EntradaStatus entrada;
  entrada.estado = chamado.estado;
  entrada.estadoWs = estadoWs;
  entrada.encerrando = encerrando;
  entrada.transmitindo = transmitindo;
  entrada.chamadoId = chamado.chamadoId;
  entrada.posicao = chamado.posicao;
  entrada.nomeAtendente = chamado.nomeAtendente;
  entrada.atendenteTransferida = atendenteTransferida;
  entrada.avisoStatus = avisoStatus;
  entrada.atendenteChat = xaAtendenteChat();
  const TextosStatus textos = xoTextosStatus(entrada);
  // The texts above were made with the name still in place; clearing it affects the next refresh.
  if (textos.limparTransferida) atendenteTransferida.clear();

  textoTitulo->SetLabel(xoTexto(textos.titulo));
  textoDetalhe->SetLabel(xoTexto(textos.detalhe));
  textoDetalhe->Wrap(400);
  botaoDesconectar->Enable(textos.desconectarHabilitado);
  if (botaoReativar->IsShown() != textos.reativarVisivel) {
    botaoReativar->Show(textos.reativarVisivel);
    botaoReativar->GetParent()->Layout();
    Layout();
  }
  complementos->xAtualizar(textos);
  itemVerificar->Enable(!verificando && !encerrando);
  if (paginaSuporte != nullptr) paginaSuporte->Layout();
  Layout();
}

// The list is rebuilt from scratch each time, without the attendants who are offline. xlPodeChamar
// enables or disables the buttons all alike; being busy changes an attendant's label, not the
// button's state.
void JanelaPrincipal::xAtualizarAtendentes() {
  painelAtendentes->Freeze();
  // The argument also destroys the old buttons; without it they would stay on as children of the
  // panel beside the new ones.
  sizerAtendentes->Clear(true);
  const bool podeChamar = xlPodeChamar(encerrando, motorTela != nullptr, estadoWs, chamado.estado);
  bool algumOnline = false;
  for (const AtendenteInfo& atendente : atendentes) algumOnline = algumOnline || atendente.online;
  if (!algumOnline) {
    const char* texto = estadoWs == EstadoWs::autenticado ? "Nenhuma atendente on-line no momento."
                                                          : "Aguardando o servidor...";
    sizerAtendentes->Add(new wxStaticText(painelAtendentes, wxID_ANY, xoTexto(texto)), 0, wxALL, 6);
  }
  for (const AtendenteInfo& atendente : atendentes) {
    if (!atendente.online) continue;
    auto* botao = new wxButton(painelAtendentes, wxID_ANY,
                               xoTexto(xaRotuloAtendente(atendente.nome, atendente.ocupada)));
    botao->Enable(podeChamar);
    // Copied for the lambda: atendente refers into the list, which may have changed by the time of
    // the click.
    const std::int64_t id = atendente.id;
    const std::string nome = atendente.nome;
    // The click's work runs after the click's own handling: it rebuilds this
    // list, which destroys the button whose event is being handled.
    botao->Bind(wxEVT_BUTTON, [this, id, nome](wxCommandEvent&) {
      postagem.xPostar([this, id, nome] { xAoClicarAtendente(id, nome); });
    });
    sizerAtendentes->Add(botao, 0, wxEXPAND | wxBOTTOM, 4);
  }
  // Recomputes the scrollable area from the new content; the scroll bar would otherwise keep the
  // length of the old list.
  painelAtendentes->FitInside();
  painelAtendentes->Thaw();
  painelAtendentes->Layout();
}

void JanelaPrincipal::xAoMenuVerificar() {
  if (verificando || encerrando) return;
  // A finished thread is still joinable, and assigning over it would end the program. As
  // verificando is already false here, the earlier worker has posted its result and the wait is
  // short.
  if (threadDiagnostico.joinable()) threadDiagnostico.join();
  verificando = true;
  diagnosticoOcupado = true;
  xAtualizarStatus();
  // Copied on the UI thread, which may change these members while the diagnosis runs. The worker
  // reaches the rest through this, so the window must outlive the thread.
  const EstadoWs estado = estadoWs;
  const SistemasCliente sistemas = sistemasCliente;
  threadDiagnostico = std::thread([this, estado, sistemas] {
    const std::string texto =
        xaTextoDiagnostico(xoExecutarDiagnostico(fabrica, config, motorTela.get(), estado, sistemas,
                                                 pastaTemporaria, dependencias.plataforma));
    xLogInfo("diagnóstico executado:\n" + texto);
    // This flag follows the worker's own run, while verificando lasts until the result is back on
    // the UI thread.
    diagnosticoOcupado = false;
    postagem.xPostar([this, texto] { xMostrarDiagnostico(texto); });
  });
}

void JanelaPrincipal::xMostrarDiagnostico(const std::string& texto) {
  // Cleared even during the shut-down, when the dialog is skipped. Otherwise the refresh enables
  // the menu item again before ShowModal holds this function until the dialog closes.
  verificando = false;
  if (encerrando) return;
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
  dialogo.ShowModal();
}

}  // namespace vantor
