#include <gtest/gtest.h>

#include "tela/SessaoPortal.h"
#include "tela/wayland/TelaLocalWayland.h"
#include "testes/comum/wayland/BancadaWayland.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

namespace vantor {
namespace {

using testes::BancadaWayland;
using testes::JanelaAlvoWayland;
using testes::ProgramaBancada;

// The target window's colour (#1565c0) as captured: B, G, R.
constexpr int kAzul[3] = {0xc0, 0x65, 0x15};

class TelaWayland : public ::testing::Test {
 protected:
  void SetUp() override {
    SUPORTE_BANCADA_WAYLAND(bancada);
    pasta = ::testing::TempDir() + "/tela-wayland-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::system(("rm -rf '" + pasta + "' && mkdir -p '" + pasta + "'").c_str());
    alvo = std::make_unique<JanelaAlvoWayland>(bancada, "#1565c0", pasta);
    ASSERT_TRUE(alvo->xlEsperarLinha([](const std::string& l) { return l.rfind("shown", 0) == 0; },
                                     30000))
        << "a janela de teste não apareceu no Wayland";
    OpcoesTelaWayland o;
    o.barramento = bancada.barramento;
    o.limiteConsentimentoMs = 90000;
    tela = xoCriarTelaLocalWayland(o);
  }

  // Starts the share, the consent dialog answered with `opcoes`.
  bool xlCompartilhar(CapturaTela& captura, const std::vector<std::string>& opcoes,
                      std::string& erro) {
    ProgramaBancada resposta(bancada, testes::xoArgumentosResposta(opcoes), pasta + "/resposta.log");
    const bool ok = captura.xlIniciar(RegiaoCaptura{0, 0, 1920, 1080, 1}, erro);
    EXPECT_EQ(resposta.xnEsperarFim(30000), 0) << "o diálogo do portal não foi respondido";
    return ok;
  }

  static bool xlPerto(const uint8_t* p, const int (&cor)[3]) {
    for (int i = 0; i < 3; ++i) {
      if (std::abs(p[i] - cor[i]) > 6) return false;
    }
    return true;
  }

  // Stops the share the way the customer does: a click on the indicator
  // in GNOME Shell's top bar (through the share's own pointer).
  void xPararPeloIndicador(InjetorEntrada& injetor) {
    const std::string saida = pasta + "/parar.log";
    ProgramaBancada achar(bancada,
                          {"/usr/bin/python3", SUPORTE_PASTA_WAYLAND "/parar_compartilhamento.py"},
                          saida);
    ASSERT_EQ(achar.xnEsperarFim(30000), 0);
    std::ifstream f(saida);
    double x = -1, y = -1;
    f >> x >> y;
    ASSERT_GE(x, 0);
    const std::string ponto =
        R"("x":)" + std::to_string(x / 1919) + R"(,"y":)" + std::to_string(y / 1079);
    xnEntrada(injetor, R"({"t":"b","b":0,"d":true,)" + ponto + "}");
    xnEntrada(injetor, R"({"t":"b","b":0,"d":false,)" + ponto + "}");
  }

  // Runs a command of the attendant (fractions of the 1920 × 1080 screen).
  int xnEntrada(InjetorEntrada& injetor, const std::string& json) {
    ComandoEntrada c;
    EXPECT_TRUE(xlInterpretarEntrada(json, c)) << json;
    const MapaEntrada mapa{0, 0, 1920, 1080, 1, 0, 0, 1920, 1080};
    return injetor.xnExecutar(c, &mapa);
  }

  BancadaWayland bancada;
  std::string pasta;
  std::unique_ptr<JanelaAlvoWayland> alvo;
  std::unique_ptr<TelaLocal> tela;
};

TEST_F(TelaWayland, CapturaAJanelaNativaEAEntradaChegaAEla) {
  auto captura = tela->xoNovaCaptura();
  std::string erro;
  ASSERT_TRUE(xlCompartilhar(*captura, {}, erro)) << erro;
  EXPECT_TRUE(captura->xlControlePermitido());
  ASSERT_EQ(captura->xnLargura(), 1920);
  ASSERT_EQ(captura->xnAltura(), 1080);
  ASSERT_TRUE(captura->xlCapturar());
  // The maximised window fills the middle of the picture (not black).
  const uint8_t* meio = captura->xoPixels() + (540 * 1920 + 960) * 4;
  EXPECT_TRUE(xlPerto(meio, kAzul)) << int(meio[0]) << "," << int(meio[1]) << "," << int(meio[2]);
  // Frames arrive only on change: with none the last picture stays.
  EXPECT_TRUE(captura->xlCapturar());
  EXPECT_TRUE(xlPerto(captura->xoPixels() + (540 * 1920 + 960) * 4, kAzul));
  // The monitors are now the shared stream.
  const std::vector<MonitorTela> monitores = tela->xoMonitores();
  ASSERT_EQ(monitores.size(), 1u);
  EXPECT_EQ(monitores[0].largura, 1920);
  EXPECT_EQ(monitores[0].altura, 1080);

  std::string e;
  auto injetor = tela->xoNovoInjetor(e);
  ASSERT_TRUE(injetor) << e;
  // Clicks land where the attendant points: the window (maximised below
  // the top bar; Wayland gives it no position) logs its own coordinates, so
  // x is the screen's and y is off by the bar; two clicks fix the scale.
  const auto clique = [&](const char* xy, int botao) {
    const std::string b = std::to_string(botao);
    EXPECT_EQ(xnEntrada(*injetor, std::string(R"({"t":"b","b":)") + b + R"(,"d":true,)" + xy + "}"), 2);
    EXPECT_EQ(xnEntrada(*injetor, std::string(R"({"t":"b","b":)") + b + R"(,"d":false,)" + xy + "}"), 2);
  };
  const auto cliques = [&] {
    std::vector<std::array<int, 3>> c;
    for (const std::string& l : alvo->xoLinhas()) {
      int x = 0, y = 0, b = 0;
      if (std::sscanf(l.c_str(), "click %d %d button %d", &x, &y, &b) == 3) c.push_back({x, y, b});
    }
    return c;
  };
  // The share's new pointer may lose its first events while the compositor
  // sets it up: it moves until the window sees it.
  ASSERT_TRUE(alvo->xlEsperarLinha(
      [&](const std::string& l) {
        xnEntrada(*injetor, R"({"t":"m","x":0.6,"y":0.6})");
        xnEntrada(*injetor, R"({"t":"m","x":0.5,"y":0.5})");
        return l == "motion";
      },
      10000));
  clique(R"("x":0.5,"y":0.5)", 0);
  clique(R"("x":0.25,"y":0.25)", 0);
  // (GTK may log one press twice: the second click is the first elsewhere.)
  const auto segundo = [&] {
    const auto c = cliques();
    for (const auto& k : c) {
      if (k[0] != c[0][0] || k[1] != c[0][1]) return std::array<int, 3>{k};
    }
    return std::array<int, 3>{-1, -1, -1};
  };
  ASSERT_TRUE(alvo->xlEsperarLinha([&](const std::string&) { return segundo()[2] == 1; }, 10000));
  const auto primeiro = cliques()[0], outro = segundo();
  EXPECT_EQ(primeiro[0], 960);
  EXPECT_EQ(primeiro[2], 1);
  // 1919 × 0.25 and 1079 × 0.25 pixels apart, to the nearest pixel.
  EXPECT_NEAR(outro[0] - primeiro[0], -480, 1);
  EXPECT_NEAR(outro[1] - primeiro[1], -270, 1);
  // Likewise the keyboard: Shift until the window sees it.
  ASSERT_TRUE(alvo->xlEsperarLinha(
      [&](const std::string& l) {
        xnEntrada(*injetor, R"({"t":"k","c":16,"d":true})");
        xnEntrada(*injetor, R"({"t":"k","c":16,"d":false})");
        return l == "key Shift_L";
      },
      10000));
  // A key by its virtual-key code, then text with accents (dead keys).
  EXPECT_EQ(xnEntrada(*injetor, R"({"t":"k","c":66,"d":true})"), 1);
  EXPECT_EQ(xnEntrada(*injetor, R"({"t":"k","c":66,"d":false})"), 1);
  EXPECT_TRUE(alvo->xlEsperarLinha([](const std::string& l) { return l == "key b"; }, 10000));
  EXPECT_GT(xnEntrada(*injetor, R"({"t":"u","s":"São ç"})"), 0);
  EXPECT_GT(xnEntrada(*injetor, R"({"t":"u","s":"ÃÉ"})"), 0);
  EXPECT_TRUE(alvo->xlEsperarLinha([](const std::string& l) { return l == "text bSão çÃÉ"; }, 10000))
      << "o texto chegou assim: " << alvo->xoLinhas().back();
  // The wheel.
  EXPECT_EQ(xnEntrada(*injetor, R"({"t":"w","dy":1})"), 1);
  EXPECT_TRUE(alvo->xlEsperarLinha([](const std::string& l) { return l.rfind("scroll", 0) == 0; }, 10000));

  // The customer stops the share from GNOME's indicator: it is over, nothing
  // is sent any more and the capture does not ask again.
  xPararPeloIndicador(*injetor);
  const auto prazo = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (captura->xlCapturar() && std::chrono::steady_clock::now() < prazo) {
  }
  EXPECT_FALSE(captura->xlCapturar());
  EXPECT_TRUE(captura->xlEncerradaPeloUsuario());
  EXPECT_EQ(xnEntrada(*injetor, R"({"t":"m","x":0.1,"y":0.1})"), 0);
  EXPECT_FALSE(captura->xlIniciar(RegiaoCaptura{0, 0, 1920, 1080, 1}, erro));
  EXPECT_EQ(erro, SessaoPortal::kErroEncerrado);
}

TEST_F(TelaWayland, SoParaVerDaImagemESemEntrada) {
  auto captura = tela->xoNovaCaptura();
  std::string erro;
  ASSERT_TRUE(xlCompartilhar(*captura, {"--sem-controle"}, erro)) << erro;
  EXPECT_FALSE(captura->xlControlePermitido());
  ASSERT_TRUE(captura->xlCapturar());
  EXPECT_TRUE(xlPerto(captura->xoPixels() + (540 * 1920 + 960) * 4, kAzul));
  std::string e;
  auto injetor = tela->xoNovoInjetor(e);
  ASSERT_TRUE(injetor) << e;
  EXPECT_EQ(xnEntrada(*injetor, R"({"t":"b","x":0.5,"y":0.5,"b":0,"d":true})"), 0);
  EXPECT_EQ(xnEntrada(*injetor, R"({"t":"u","s":"x"})"), 0);
  // Ending the capture ends the share.
  captura->xEncerrar();
  EXPECT_TRUE(tela->xoMonitores().empty());
}

// Within one support call the customer answers once: a capture after the
// first (the attendant's "pronto" sent again) takes the share she granted,
// with no new dialog (nobody answers one here); the call's end closes it.
TEST_F(TelaWayland, UmConsentimentoPorChamado) {
  tela->xDefinirChamado(7);
  std::string erro;
  {
    auto primeira = tela->xoNovaCaptura();
    ASSERT_TRUE(xlCompartilhar(*primeira, {}, erro)) << erro;
  }
  ASSERT_EQ(tela->xoMonitores().size(), 1u) << "o compartilhamento acabou com a captura";
  auto segunda = tela->xoNovaCaptura();
  ASSERT_TRUE(segunda->xlIniciar(RegiaoCaptura{0, 0, 1920, 1080, 1}, erro)) << erro;
  EXPECT_TRUE(segunda->xlControlePermitido());
  ASSERT_TRUE(segunda->xlCapturar());
  EXPECT_TRUE(xlPerto(segunda->xoPixels() + (540 * 1920 + 960) * 4, kAzul));
  segunda.reset();
  tela->xDefinirChamado(0);
  EXPECT_TRUE(tela->xoMonitores().empty());
}

TEST_F(TelaWayland, RecusaEncerraSemPerguntarDeNovo) {
  auto captura = tela->xoNovaCaptura();
  std::string erro;
  EXPECT_FALSE(xlCompartilhar(*captura, {"--recusar"}, erro));
  EXPECT_EQ(erro, SessaoPortal::kErroRecusado);
  EXPECT_TRUE(captura->xlEncerradaPeloUsuario());
  // A second start gives up at once: no new dialog.
  const auto inicio = std::chrono::steady_clock::now();
  EXPECT_FALSE(captura->xlIniciar(RegiaoCaptura{0, 0, 1920, 1080, 1}, erro));
  EXPECT_EQ(erro, SessaoPortal::kErroRecusado);
  EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(1));
}

}  // namespace
}  // namespace vantor
