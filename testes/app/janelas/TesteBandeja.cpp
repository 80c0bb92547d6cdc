// The icon next to the clock and the window's own icon: a session without a
// notification area never leaves the window hidden (it starts and closes
// minimised), the frame carries the program's picture for window lists, and
// the start with the session installs the icon its entry names.

#include <gtest/gtest.h>
#include <wx/image.h>
#include <wx/weakref.h>

#include <fstream>
#include <sstream>

#include "app/janelas/IconeBandeja.h"
#include "base/InicioAutomatico.h"
#include "testes/app/janelas/JanelaTeste.h"
#include "testes/comum/LogTeste.h"
#include "testes/comum/PastaTeste.h"
#include "testes/comum/gui/EsperaGui.h"
#include "testes/comum/gui/JanelasX11.h"
#include "testes/comum/gui/RespostasPerguntas.h"

namespace vantor::testes {
namespace {

class Bandeja : public JanelaTeste {
 protected:
  void SetUp() override {
    JanelaTeste::SetUp();
    marcaLog.xMarcar();
  }
  void TearDown() override {
    if (!viva) janela = nullptr;
    JanelaTeste::TearDown();
  }
  void xCriar() {
    xCriarJanela();
    viva = janela;
    xEsperarAutenticado();
  }
  int xnNoLog(const std::string& trecho) const {
    return static_cast<int>(marcaLog.xnVezes(trecho));
  }

  wxWeakRef<JanelaPrincipal> viva;
  MarcaLog marcaLog;
};

// Started hidden without a notification area: the window shows minimised
// (nothing would bring a hidden one back); its close minimises it again and
// the program stays; "Sair" still ends it.
TEST_F(Bandeja, SemAreaDeNotificacaoIniciaEFechaMinimizada) {
  bandeja->disponivel = false;
  RespostasPerguntas respostas;
  xCriar();
  janela->xIniciarNaBandeja();
  EXPECT_TRUE(janela->IsShown());
  EXPECT_EQ(janela->xoIconeBandeja(), nullptr);
  EXPECT_TRUE(janela->xlBandejaPedida());
  const JanelaX x = xnJanelaX(*janela);
  ASSERT_NE(x, 0u);
  ASSERT_TRUE(xlEsperarAte([&] { return xlJanelaMapeada(x); }));
  EXPECT_TRUE(xlPedeInicioMinimizado(x));
  EXPECT_EQ(xnNoLog("[aviso] ícone perto do relógio: nenhuma área de notificação nesta sessão; a "
                    "janela minimiza em vez de esconder"),
            1);

  EspiaMinimizacao espia;
  janela->Close();
  ASSERT_TRUE(xlEsperarAte([&] { return espia.xnPedidos(x) == 1; }));
  ASSERT_TRUE(viva);
  EXPECT_TRUE(janela->IsShown());
  EXPECT_TRUE(xlJanelaMapeada(x));
  EXPECT_TRUE(bandeja->baloes.empty());
  EXPECT_EQ(xnNoLog("app encerrado"), 0);

  janela->xSairDeVez();
  ASSERT_TRUE(xlEsperarAte([&] { return !viva; }));
  EXPECT_TRUE(respostas.xoFeitas().empty());
}

// Start with the session switched on where there is no notification area:
// the close minimises instead of hiding; switched off, the close ends.
TEST_F(Bandeja, SemAreaDeNotificacaoComInicioNaSessaoFecharMinimiza) {
  bandeja->disponivel = false;
  std::string erro;
  ASSERT_TRUE(config->xlGravarInicioComWindows(true, erro)) << erro;
  xCriar();
  janela->Show();
  ASSERT_TRUE(xlEsperarAte([&] { return janela->xlBandejaPedida(); }));
  const JanelaX x = xnJanelaX(*janela);
  ASSERT_TRUE(xlEsperarAte([&] { return xlJanelaMapeada(x); }));

  EspiaMinimizacao espia;
  janela->Close();
  ASSERT_TRUE(xlEsperarAte([&] { return espia.xnPedidos(x) == 1; }));
  EXPECT_TRUE(viva && janela->IsShown());

  janela->xoInicioComSessao().xAoMenuInicioComWindows(false);
  EXPECT_FALSE(janela->xlBandejaPedida());
  janela->Close();
  ASSERT_TRUE(xlEsperarAte([&] { return !viva; }));
  EXPECT_EQ(espia.xnPedidos(x), 1);
}

// The frame's picture, for the window list and the task switcher.
TEST_F(Bandeja, JanelaTemIcone) {
  xCriar();
  janela->Show();
  const JanelaX x = xnJanelaX(*janela);
  ASSERT_TRUE(xlEsperarAte([&] { return xlJanelaMapeada(x); }));
  int maior = 0;
  EXPECT_TRUE(xlJanelaTemIcone(x, maior));
  EXPECT_GE(maior, 48);
}

// Switching the start with the session on puts the picture into the user's
// icon theme and the entry names it; switching it off removes both.
TEST_F(Bandeja, EntradaDeInicioNomeiaIconeInstalado) {
  xCriar();
  janela->xoInicioComSessao().xAplicarInicioComWindows(true, true);
  std::string erro;
  const std::string entrada = xaLer(xoArquivoInicioAutomatico(erro));
  ASSERT_NE(entrada.find("\nIcon=SuporteVantor\n"), std::string::npos) << entrada;
  for (int lado : {48, 128}) {
    const std::filesystem::path arquivo = xoArquivoIconeApp(lado, erro);
    EXPECT_EQ(arquivo, pasta / "dados" / "icons" / "hicolor" /
                           (std::to_string(lado) + "x" + std::to_string(lado)) / "apps" /
                           "SuporteVantor.png");
    wxImage imagem;
    ASSERT_TRUE(imagem.LoadFile(wxString::FromUTF8(arquivo.string()), wxBITMAP_TYPE_PNG))
        << arquivo;
    EXPECT_EQ(imagem.GetWidth(), lado);
    EXPECT_EQ(imagem.GetHeight(), lado);
  }

  janela->xoInicioComSessao().xAplicarInicioComWindows(false, true);
  EXPECT_FALSE(std::filesystem::exists(xoArquivoInicioAutomatico(erro)));
  EXPECT_FALSE(std::filesystem::exists(xoArquivoIconeApp(48, erro)));
}

}  // namespace
}  // namespace vantor::testes
