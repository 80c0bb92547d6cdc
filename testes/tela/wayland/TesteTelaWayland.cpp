#include <gtest/gtest.h>

#include "tela/InjetorPortal.h"
#include "tela/SessaoPortal.h"
#include "tela/wayland/SessaoPortalGio.h"
#include "tela/wayland/TelaLocalWayland.h"
#include "tela/wayland/TecladoCompositor.h"
#include "testes/comum/wayland/BancadaWayland.h"
#include "testes/tela/wayland/TelaWaylandTeste.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

namespace vantor {
namespace {

using testes::BancadaWayland;
using testes::JanelaAlvoWayland;
using testes::ProgramaBancada;

constexpr const auto& kAzul = testes::kAzulAlvo;
using testes::kSemQuadrosKde;

constexpr const char* kSemDialogoKde =
    "o KDE 5.27 não pergunta nada a um programa sem app id (tela e controle concedidos, só uma "
    "notificação)";

// Each test on each desktop: GNOME and KDE Plasma.
class TelaWayland : public testes::TelaWaylandTeste {};

TEST_P(TelaWayland, CapturaAJanelaNativaEAEntradaChegaAEla) {
  SUPORTE_SEM_NA_BANCADA(bancada, testes::kBancadaKde, kSemQuadrosKde);
  auto captura = tela->xoNovaCaptura();
  std::string erro;
  ASSERT_TRUE(xlCompartilhar(*captura, {}, erro)) << erro;
  EXPECT_TRUE(captura->xlControlePermitido());
  ASSERT_EQ(captura->xnLargura(), 1920);
  ASSERT_EQ(captura->xnAltura(), 1080);
  // The maximised window fills the middle of the picture (not black).
  std::string visto;
  EXPECT_TRUE(xlChegaCor(*captura, 960, 540, kAzul, visto)) << visto;
  // Frames arrive only on change: with none the last picture stays.
  EXPECT_TRUE(captura->xlCapturar());
  EXPECT_TRUE(testes::xlCorPerto(captura->xoPixels() + (540 * 1920 + 960) * 4, kAzul));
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
  // Likewise the keyboard.
  ASSERT_TRUE(xlEsperarTeclado(*injetor, 10000));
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

TEST_P(TelaWayland, SoParaVerDaImagemESemEntrada) {
  SUPORTE_SEM_NA_BANCADA(bancada, testes::kBancadaKde,
                         "o KDE (5.27 e 6.3) não oferece compartilhar só para ver");
  auto captura = tela->xoNovaCaptura();
  std::string erro;
  ASSERT_TRUE(xlCompartilhar(*captura, {"--sem-controle"}, erro)) << erro;
  EXPECT_FALSE(captura->xlControlePermitido());
  std::string visto;
  EXPECT_TRUE(xlChegaCor(*captura, 960, 540, kAzul, visto)) << visto;
  std::string e;
  auto injetor = tela->xoNovoInjetor(e);
  ASSERT_TRUE(injetor) << e;
  EXPECT_EQ(xnEntrada(*injetor, R"({"t":"b","x":0.5,"y":0.5,"b":0,"d":true})"), 0);
  EXPECT_EQ(xnEntrada(*injetor, R"({"t":"u","s":"x"})"), 0);
  // Ending the capture ends the share.
  captura->xEncerrar();
  EXPECT_TRUE(tela->xoMonitores().empty());
}

// Both monitors of a desktop shared in one dialog (the answer picks every
// monitor; GNOME gives the second one's stream first): the list has both,
// the principal at 0,0 first; a switch to the second shows its own window
// (green, full screen there) and the pointer lands on it; the picture of all
// monitors holds both windows, black below the shorter one. On a GNOME
// desktop of its own with two monitors (the desktop opens windows on the
// monitor last used, which the other tests must not meet).
TEST_P(TelaWayland, DoisMonitoresCompartilhadosETrocados) {
  SUPORTE_SEM_NA_BANCADA(bancada, testes::kBancadaKde,
                         std::string(kSemQuadrosKde) +
                             "; e o KDE dá uma só imagem da área de trabalho inteira");
  const std::string pastaBancada = pasta + "/bancada";
  setenv("SUPORTE_MONITORES_BANCADA", "1920x1080 1280x1024", 1);
  ProgramaBancada desktop(bancada, {"/bin/bash", SUPORTE_SCRIPT_BANCADA_WAYLAND, pastaBancada},
                          pasta + "/bancada.log");
  unsetenv("SUPORTE_MONITORES_BANCADA");
  struct Parar {
    ProgramaBancada& p;
    ~Parar() { p.xParar(60000); }
  } parar{desktop};
  std::string estado;
  testes::xlEsperar(
      [&] {
        std::ifstream f(pastaBancada + "/estado");
        std::getline(f, estado);
        return !estado.empty();
      },
      180000, 100);
  if (estado != "pronto") {
    if (testes::xlExigirBancadaWayland()) FAIL() << "bancada de dois monitores ausente: " << estado;
    GTEST_SKIP() << "bancada de dois monitores ausente: " << estado;
  }
  bancada.barramento = "unix:path=" + pastaBancada + "/run/bus";
  bancada.runtime = pastaBancada + "/run";
  alvo.reset();
  std::remove((pasta + "/alvo.log").c_str());
  alvo = std::make_unique<JanelaAlvoWayland>(bancada, "#1565c0", pasta);
  ASSERT_TRUE(alvo->xlEsperarLinha([](const std::string& l) { return l.rfind("shown", 0) == 0; },
                                   30000));
  OpcoesTelaWayland o;
  o.barramento = bancada.barramento;
  o.limiteConsentimentoMs = 90000;
  o.displayWayland = bancada.runtime + "/" + bancada.wayland;
  tela = xoCriarTelaLocalWayland(o, glib, xoRelogioSistema());
  JanelaAlvoWayland verde(bancada, "#2e7d32", pasta, 1);
  ASSERT_TRUE(verde.xlEsperarLinha([](const std::string& l) { return l.rfind("shown", 0) == 0; },
                                   30000))
      << "a janela do segundo monitor não apareceu";
  constexpr int kVerde[3] = {0x32, 0x7d, 0x2e};
  auto captura = tela->xoNovaCaptura();
  std::string erro;
  ASSERT_TRUE(xlCompartilhar(*captura, {}, erro)) << erro;
  const std::vector<MonitorTela> monitores = tela->xoMonitores();
  ASSERT_EQ(monitores.size(), 2u);
  EXPECT_EQ(std::vector<int>({monitores[0].x, monitores[0].y, monitores[0].largura,
                              monitores[0].altura, monitores[0].principal}),
            std::vector<int>({0, 0, 1920, 1080, 1}));
  EXPECT_EQ(std::vector<int>({monitores[1].x, monitores[1].y, monitores[1].largura,
                              monitores[1].altura, monitores[1].principal}),
            std::vector<int>({1920, 0, 1280, 1024, 0}));
  int x = 0, y = 0, l = 0, a = 0;
  ASSERT_TRUE(tela->xlAreaVirtual(x, y, l, a));
  EXPECT_EQ(std::vector<int>({x, y, l, a}), std::vector<int>({0, 0, 3200, 1080}));
  ASSERT_EQ(captura->xnLargura(), 1920);
  std::string visto;
  const auto chega = [&](int px, int py, const int (&cor)[3]) {
    return xlChegaCor(*captura, px, py, cor, visto);
  };
  EXPECT_TRUE(chega(960, 540, kAzul)) << visto;
  // The second monitor.
  ASSERT_TRUE(captura->xlIniciar(xoRegiaoMonitor(monitores, 1), erro)) << erro;
  EXPECT_EQ(captura->xnLargura(), 1280);
  EXPECT_EQ(captura->xnAltura(), 1024);
  EXPECT_TRUE(chega(640, 512, kVerde)) << "o segundo monitor não mostrou a sua janela: " << visto;

  // All monitors: both windows, black below the second (1024 high).
  ASSERT_TRUE(captura->xlIniciar(xoRegiaoMonitor(monitores, -1), erro)) << erro;
  EXPECT_EQ(captura->xnLargura(), 3200);
  EXPECT_EQ(captura->xnAltura(), 1080);
  EXPECT_TRUE(chega(960, 540, kAzul)) << visto;
  EXPECT_TRUE(chega(2560, 512, kVerde)) << visto;
  constexpr int kPreto[3] = {0, 0, 0};
  EXPECT_TRUE(chega(2560, 1060, kPreto)) << visto;

  // The pointer on the second monitor, as the attendant sees it alone.
  std::string e;
  auto injetor = tela->xoNovoInjetor(e);
  ASSERT_TRUE(injetor) << e;
  const MapaEntrada segundo{1920, 0, 1280, 1024, 1, 0, 0, 3200, 1080};
  const auto comando = [&](const std::string& json) {
    ComandoEntrada c;
    EXPECT_TRUE(xlInterpretarEntrada(json, c)) << json;
    return injetor->xnExecutar(c, &segundo);
  };
  ASSERT_TRUE(verde.xlEsperarLinha(
      [&](const std::string& linha) {
        comando(R"({"t":"m","x":0.6,"y":0.6})");
        comando(R"({"t":"m","x":0.5,"y":0.5})");
        return linha == "motion";
      },
      10000))
      << "o ponteiro não chegou à janela do segundo monitor; a do primeiro viu: "
      << testing::PrintToString(alvo->xoLinhas());
  EXPECT_EQ(comando(R"({"t":"b","b":0,"d":true,"x":0.5,"y":0.5})"), 2);
  EXPECT_EQ(comando(R"({"t":"b","b":0,"d":false,"x":0.5,"y":0.5})"), 2);
  int cx = -1, cy = -1, botao = -1;
  ASSERT_TRUE(verde.xlEsperarLinha(
      [&](const std::string& linha) {
        return std::sscanf(linha.c_str(), "click %d %d button %d", &cx, &cy, &botao) == 3;
      },
      10000))
      << "o clique não chegou à janela do segundo monitor";
  // Full screen there: its own coordinates are the monitor's.
  EXPECT_NEAR(cx, 640, 1);
  EXPECT_NEAR(cy, 512, 1);
  EXPECT_EQ(botao, 1);
  for (const std::string& linha : alvo->xoLinhas())
    EXPECT_EQ(linha.rfind("click", 0), std::string::npos) << "o clique foi ao primeiro monitor";
}

// Within one support call the customer answers once: a capture after the
// first (the attendant's "pronto" sent again) takes the share she granted,
// with no new dialog (nobody answers one here); the call's end closes it.
TEST_P(TelaWayland, UmConsentimentoPorChamado) {
  SUPORTE_SEM_NA_BANCADA(bancada, testes::kBancadaKde, kSemQuadrosKde);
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
  std::string visto;
  EXPECT_TRUE(xlChegaCor(*segunda, 960, 540, kAzul, visto)) << visto;
  segunda.reset();
  tela->xDefinirChamado(0);
  EXPECT_TRUE(tela->xoMonitores().empty());
}

TEST_P(TelaWayland, RecusaEncerraSemPerguntarDeNovo) {
  // KWin 6 asks, as GNOME does.
  if (bancada.qual == testes::kBancadaKde && std::atoi(bancada.versaoKwin.c_str()) < 6)
    GTEST_SKIP() << "não testado em " << bancada.qual << ": " << kSemDialogoKde;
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

// Every printable ASCII character and the Portuguese letters, typed into the
// native window through the portal on a Brazilian keyboard, arrive as they
// were written: symbols on the Shift + AltGr levels (KDE sends a keysym
// alone to the wrong level), accents through the dead keys (a ready-made "ã"
// is dropped). Straight on the portal's session: on KDE 5.27 no share starts
// without frames.
TEST_P(TelaWayland, TextoChegaComoEscrito) {
  if (testes::xlKwinSemCompartilhamento(bancada)) GTEST_SKIP() << testes::kKwinSemCompartilhamento;
  std::string erro;
  std::shared_ptr<SessaoPortal> sessao =
      xoCriarSessaoPortal(bancada.barramento, glib, xoRelogioSistema(), erro);
  ASSERT_TRUE(sessao) << erro;
  ASSERT_TRUE(xlResponderDurante({}, [&] { return sessao->xlIniciar("", 90000, erro); })) << erro;
  ASSERT_TRUE(sessao->xlControlePermitido());
  ASSERT_TRUE(xlEsperarTeclado(*xoCriarInjetorPortal([sessao] { return sessao; }, nullptr), 20000));
  // The layout the compositor types with. A headless mutter's seat, with
  // only virtual devices, may show no keyboard for a moment while the
  // devices of the shares before come and go.
  std::shared_ptr<const MapaTeclado> teclado;
  testes::xlEsperar(
      [&] {
        teclado = xoCriarMapaTecladoCompositor(bancada.runtime + "/" + bancada.wayland, erro);
        return teclado != nullptr;
      },
      20000, 50);
  ASSERT_TRUE(teclado) << erro;
  auto injetor = xoCriarInjetorPortal([sessao] { return sessao; }, teclado);
  std::u32string texto;
  for (char32_t c = 0x20; c <= 0x7e; ++c) texto += c;
  texto += U"çãõáéíóúâêôàÇÃÕÁÉÍÓÚÂÊÔÀ";
  // (Every character here is below U+0800.)
  const auto utf8 = [](char32_t c) {
    if (c < 0x80) return std::string(1, static_cast<char>(c));
    return std::string{static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
  };
  std::string esperado;
  for (const char32_t c : texto) esperado += utf8(c);
  // At most 8 characters per command (as the attendant's are).
  for (std::size_t i = 0; i < texto.size(); i += 8) {
    std::string pedaco;
    for (const char32_t c : texto.substr(i, 8)) {
      if (c == '"' || c == '\\') pedaco += '\\';
      pedaco += utf8(c);
    }
    EXPECT_GT(xnEntrada(*injetor, R"({"t":"u","s":")" + pedaco + R"("})"), 0) << pedaco;
  }
  const bool chegou =
      alvo->xlEsperarLinha([&](const std::string& l) { return l == "text " + esperado; }, 60000);
  std::string ultimo;
  for (const std::string& l : alvo->xoLinhas()) {
    if (l.rfind("text ", 0) == 0) ultimo = l.substr(5);
  }
  EXPECT_TRUE(chegou) << "esperado: " << esperado << "\nchegou:   " << ultimo;
  sessao->xFechar();
}

INSTANTIATE_TEST_SUITE_P(, TelaWayland,
                         ::testing::Values(testes::kBancadaGnome, testes::kBancadaKde),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                           return std::string(i.param);
                         });

}  // namespace
}  // namespace vantor
