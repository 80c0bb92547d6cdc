// The main window as the user sees it: sizes, the status line, the attendant
// buttons from a scripted list, the wrapping text.

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>

#include <vector>

#include "app/janelas/CabecalhoJanela.h"
#include "app/janelas/Cor.h"
#include "app/janelas/TextoAjustavel.h"
#include "testes/app/janelas/JanelaTeste.h"
#include "testes/comum/gui/CapturaTela.h"
#include "testes/comum/gui/EsperaGui.h"

namespace vantor::testes {
namespace {

nlohmann::json xoAtendente(int id, const char* nome, bool online, bool ocupada) {
  return {{"id", id}, {"nome", nome}, {"online", online}, {"ocupada", ocupada}};
}

TEST(JanelaTamanho, AlturaPelaTelaEntreMinimoEMaximo) {
  // (client height of the display, 760 DIP in pixels) -> height
  EXPECT_EQ(xnAlturaJanela(1080, 760), 760);
  EXPECT_EQ(xnAlturaJanela(780, 760), 760);
  EXPECT_EQ(xnAlturaJanela(779, 760), 759);
  EXPECT_EQ(xnAlturaJanela(700, 760), 680);
  EXPECT_EQ(xnAlturaJanela(599, 760), 580);
  EXPECT_EQ(xnAlturaJanela(400, 760), 580);
  EXPECT_EQ(xnAlturaJanela(2000, 1520), 1520);  // a display at 200 %
}

TEST(JanelaTamanho, LogoEmAlturaDe48) {
  EXPECT_EQ(xoTamanhoLogo(142, 118), wxSize(57, 48));
  EXPECT_EQ(xoTamanhoLogo(480, 240), wxSize(96, 48));
  EXPECT_EQ(xoTamanhoLogo(1, 100), wxSize(1, 48));
  EXPECT_EQ(xoTamanhoLogo(10, 0), wxSize(480, 48));
}

TEST(JanelaCores, ReservaParaTextoInvalido) {
  const wxColour reserva(0, 70, 140);
  EXPECT_EQ(xoCor("#0054A6", reserva), wxColour(0, 0x54, 0xA6));
  for (const char* invalida : {"0054A6", "#0054A", "#0054A6F", "#GG0000", ""}) {
    EXPECT_EQ(xoCor(invalida, reserva), reserva) << invalida;
  }
}

class JanelaPrincipalTeste : public JanelaTeste {};

TEST_F(JanelaPrincipalTeste, TamanhosETitulo) {
  xCriarJanela();
  janela->Show();
  xBombearEventos();
  EXPECT_EQ(janela->GetTitle().utf8_string(), "Suporte Sistemas Vantor");
  EXPECT_EQ(janela->GetMinSize(), wxSize(500, 580));
  EXPECT_EQ(janela->GetSize().GetWidth(), 560);
  // Xvfb's screen is 800 pixels high: 800 - 20 = 780 > 760.
  EXPECT_EQ(janela->GetSize().GetHeight(), janela->FromDIP(760));
  const wxMenuBar* barra = janela->GetMenuBar();
  ASSERT_NE(barra, nullptr);
  EXPECT_EQ(barra->GetMenuLabelText(0).utf8_string(), "Suporte");
  EXPECT_NE(barra->FindItem(6001), nullptr);
  EXPECT_NE(barra->FindItem(wxID_EXIT), nullptr);
}

// The banner made by the window's own call, under any parent: the maker's
// colour, the logo at 48 pixels high and the name.
TEST_F(JanelaPrincipalTeste, CabecalhoPelaChamadaDaJanela) {
  xCriarJanela();
  auto* pai = new wxPanel(janela);
  wxPanel* cabecalho = janela->xoMontarCabecalho(pai);
  ASSERT_NE(cabecalho, nullptr);
  EXPECT_EQ(cabecalho->GetParent(), pai);
  EXPECT_EQ(cabecalho->GetBackgroundColour(),
            xoCor(xoConfigFabrica().corPrimaria, wxColour(0, 70, 140)));
  EXPECT_NE(xoAcharPorRotulo(cabecalho, wxString::FromUTF8("Suporte Sistemas Vantor")), nullptr);
  bool logo = false;
  for (wxWindow* filha : cabecalho->GetChildren()) {
    if (auto* imagem = dynamic_cast<wxStaticBitmap*>(filha)) {
      logo = imagem->GetBitmap().GetHeight() == 48;
    }
  }
  EXPECT_TRUE(logo);
}

TEST_F(JanelaPrincipalTeste, PrimeiroEstadoAntesDoServidor) {
  servidor->xoComando({{"cmd", "ws_configurar"}, {"login", "ignorar"}});
  xCriarJanela();
  EXPECT_EQ(xaTitulo(), "Conectando ao servidor de suporte...");
  EXPECT_EQ(xoBotoesAtendentes(), std::vector<std::string>{"(Aguardando o servidor...)"});
  EXPECT_FALSE(janela->xoBotaoDesconectar()->IsEnabled());
  EXPECT_FALSE(janela->xoBotaoReativar()->IsShown());
}

TEST_F(JanelaPrincipalTeste, AtendentesDaListaDoServidor) {
  xCriarJanela();
  janela->Show();
  xEsperarAutenticado();
  EXPECT_EQ(xaTitulo(), "Pronto para receber o suporte");
  EXPECT_EQ(xaDetalhe(), "Clique numa atendente para pedir ajuda.");
  EXPECT_EQ(xoBotoesAtendentes(),
            std::vector<std::string>{"(Nenhuma atendente on-line no momento.)"});

  xEnviar({{"tipo", "listaAtendentes"},
           {"atendentes",
            {xoAtendente(1, "Ana", true, false), xoAtendente(2, "Bia", true, true),
             xoAtendente(3, "Carla", false, false)}}});
  EXPECT_EQ(xoBotoesAtendentes(),
            (std::vector<std::string>{"Ana — livre", "Bia — ocupada (entra na fila)"}));
  EXPECT_FALSE(xaSalvarCaptura("janela-principal-tres-atendentes", janela).empty());

  // All off line while authenticated.
  xEnviar({{"tipo", "listaAtendentes"}, {"atendentes", {xoAtendente(3, "Carla", false, false)}}});
  EXPECT_EQ(xoBotoesAtendentes(),
            std::vector<std::string>{"(Nenhuma atendente on-line no momento.)"});

  // More than fit: the panel scrolls.
  nlohmann::json muitas = nlohmann::json::array();
  for (int i = 1; i <= 30; ++i) {
    muitas.push_back(xoAtendente(i, ("Atendente " + std::to_string(i)).c_str(), true, i % 2 == 0));
  }
  xEnviar({{"tipo", "listaAtendentes"}, {"atendentes", muitas}});
  EXPECT_EQ(xoBotoesAtendentes().size(), 30u);
  wxScrolledWindow* painel = janela->xoPainelAtendentes();
  EXPECT_GT(painel->GetVirtualSize().GetHeight(), painel->GetClientSize().GetHeight());
}

TEST_F(JanelaPrincipalTeste, SemMotorDeTelaNinguemPodeSerChamado) {
  xCriarJanela(/*comMotor=*/false);
  xEsperarAutenticado();
  xEnviar({{"tipo", "listaAtendentes"}, {"atendentes", {xoAtendente(1, "Ana", true, false)}}});
  EXPECT_EQ(xoBotoesAtendentes(), std::vector<std::string>{"Ana — livre [x]"});
}

// The click's handling rebuilds the list, destroying the button whose event
// runs; under the address sanitizer a use of it fails the test.
TEST_F(JanelaPrincipalTeste, CliqueQueRefazALista) {
  xCriarJanela();
  janela->Show();
  xEsperarAutenticado();
  xEnviar(
      {{"tipo", "listaAtendentes"},
       {"atendentes", {xoAtendente(4, "Ana", true, false), xoAtendente(5, "Bia", true, true)}}});
  wxWindow* botao = xoAcharPorRotulo(janela, wxString::FromUTF8("Bia — ocupada (entra na fila)"));
  ASSERT_NE(botao, nullptr);
  ASSERT_TRUE(xlClicar(botao));
  xBombearEventos();
  const auto pedido = xoProxima("chamarAtendente");
  EXPECT_EQ(pedido, (nlohmann::json{{"tipo", "chamarAtendente"}, {"atendenteId", 5}}));
  EXPECT_EQ(xaTitulo(), "Chamando a atendente...");
  EXPECT_EQ(xoBotoesAtendentes(),
            (std::vector<std::string>{"Ana — livre [x]", "Bia — ocupada (entra na fila) [x]"}));
}

TEST_F(JanelaPrincipalTeste, AtivacaoRecusadaMostraAtivarNovamente) {
  servidor->xoComando({{"cmd", "ws_configurar"}, {"login", "recusar"}});
  xCriarJanela();
  janela->Show();
  ASSERT_TRUE(
      xlEsperarAte([&] { return janela->xoSessao().xoEstadoWs() == EstadoWs::ativacaoRecusada; }));
  xBombearEventos();
  EXPECT_EQ(xaTitulo(), "A ativação deste computador não vale mais");
  EXPECT_TRUE(janela->xoBotaoReativar()->IsShown());
}

TEST(TextoAjustavelTeste, QuebraAcimaDe20PixelsUmaVezPorLargura) {
  auto* quadro = new wxFrame(nullptr, wxID_ANY, "quebra");
  // A panel without a sizer leaves its child at the size the test gives it.
  auto* painel = new wxPanel(quadro, wxID_ANY);
  auto* texto = new TextoAjustavel(
      painel, wxString::FromUTF8("um texto longo que precisa quebrar em linhas"));
  quadro->Show();
  xBombearEventos();
  const int antes = texto->quebras;

  texto->SetSize(20, 40);
  xBombearEventos();
  EXPECT_EQ(texto->quebras, antes);
  EXPECT_EQ(texto->GetLabel(), texto->texto);  // unwrapped

  texto->SetSize(21, 40);
  xBombearEventos();
  EXPECT_EQ(texto->quebras, antes + 1);
  EXPECT_EQ(texto->larguraQuebra, 21);

  texto->SetSize(21, 60);  // same width
  xBombearEventos();
  EXPECT_EQ(texto->quebras, antes + 1);

  // At a usable width the label holds the lines and asks for their height.
  texto->SetSize(120, 40);
  xBombearEventos();
  EXPECT_EQ(texto->quebras, antes + 2);
  EXPECT_NE(texto->GetLabel().Find('\n'), wxNOT_FOUND) << texto->GetLabel().utf8_string();
  EXPECT_GT(texto->GetMinSize().GetHeight(), 2 * texto->GetCharHeight());
  quadro->Destroy();
  xBombearEventos();
}

// A wrap lays the window out again, which sends every text in it a size
// event: each text still wraps once per width, however many size events
// reach it before its deferred wrap runs.
TEST(TextoAjustavelTeste, UmaQuebraPorLarguraPorMaisAvisosDeTamanhoQueCheguem) {
  auto* quadro = new wxFrame(nullptr, wxID_ANY, "quebras", wxDefaultPosition, wxSize(300, 400));
  auto* painel = new wxPanel(quadro, wxID_ANY);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  std::vector<TextoAjustavel*> textos;
  for (int i = 0; i < 5; ++i) {
    textos.push_back(new TextoAjustavel(
        painel, wxString::FromUTF8("um texto longo que precisa quebrar em mais de uma linha")));
    sizer->Add(textos.back(), 0, wxEXPAND | wxALL, 4);
  }
  painel->SetSizer(sizer);
  quadro->Show();
  ASSERT_TRUE(xlEsperarAte([&] {
    for (TextoAjustavel* texto : textos) {
      if (texto->larguraQuebra != texto->GetSize().GetWidth()) return false;
    }
    return true;
  }));
  xBombearEventos();

  // The panel's width changes twice before anything is pumped: every text
  // wraps once, at the last width.
  std::vector<int> antes;
  for (TextoAjustavel* texto : textos) antes.push_back(texto->quebras);
  painel->SetSize(260, 400);
  painel->SetSize(240, 400);
  xBombearEventos();
  for (std::size_t i = 0; i < textos.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(textos[i]->quebras, antes[i] + 1);
    EXPECT_EQ(textos[i]->larguraQuebra, textos[i]->GetSize().GetWidth());
    EXPECT_EQ(textos[i]->larguraQuebra, 240 - 8);
  }

  // The same width again wraps nothing; a direct call after a change of the
  // text still does.
  painel->SetSize(240, 300);
  xBombearEventos();
  textos[0]->texto = wxString::FromUTF8("outro texto");
  textos[0]->xQuebrar();
  xBombearEventos();
  EXPECT_EQ(textos[0]->quebras, antes[0] + 2);
  EXPECT_EQ(textos[0]->GetLabel(), "outro texto");
  for (std::size_t i = 1; i < textos.size(); ++i) EXPECT_EQ(textos[i]->quebras, antes[i] + 1);
  quadro->Destroy();
  xBombearEventos();
}

}  // namespace
}  // namespace vantor::testes
