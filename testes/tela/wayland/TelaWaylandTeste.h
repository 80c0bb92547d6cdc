#pragma once

// What the tests against the headless Wayland desktops share.

#include <gtest/gtest.h>

#include "tela/InjetorPortal.h"
#include "tela/wayland/TelaLocalWayland.h"
#include "testes/comum/wayland/BancadaWayland.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vantor::testes {

// What KDE Plasma cannot give on the test machines (no GPU).
inline constexpr const char* kSemQuadrosKde =
    "o KWin não dá imagem ao compartilhamento sem GPU (a saída virtual do 5.27 não tem quadros; "
    "o 6 sem composição OpenGL recusa o compartilhamento); os quadros são testados com o dublê "
    "do fluxo";

// The fixture of the tests on each desktop (GNOME and KDE Plasma): the
// desktop waited for, the native target window shown maximised in blue,
// the local screen of that desktop, and the ways to share it and to drive it.
class TelaWaylandTeste : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    bancada.qual = GetParam();
    SUPORTE_BANCADA_WAYLAND(bancada);
    std::string nome = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : nome) {
      if (c == '/') c = '-';
    }
    pasta = ::testing::TempDir() + "/tela-wayland-" + nome;
    std::system(("rm -rf '" + pasta + "' && mkdir -p '" + pasta + "'").c_str());
    alvo = std::make_unique<JanelaAlvoWayland>(bancada, "#1565c0", pasta);
    ASSERT_TRUE(
        alvo->xlEsperarLinha([](const std::string& l) { return l.rfind("shown", 0) == 0; }, 30000))
        << "a janela de teste não apareceu no Wayland";
    OpcoesTelaWayland o;
    o.barramento = bancada.barramento;
    o.limiteConsentimentoMs = 90000;
    o.displayWayland = bancada.runtime + "/" + bancada.wayland;
    tela = xoCriarTelaLocalWayland(o, glib, xoRelogioSistema());
  }

  // Starts the share, the consent dialog answered with `opcoes` (KDE
  // Plasma 5.27 asks nothing, 6.3 asks).
  bool xlCompartilhar(CapturaTela& captura, const std::vector<std::string>& opcoes,
                      std::string& erro) {
    return xlResponderDurante(opcoes, [&] {
      return captura.xlIniciar(RegiaoCaptura{0, 0, 1920, 1080, 1}, erro);
    });
  }

  bool xlResponderDurante(const std::vector<std::string>& opcoes,
                          const std::function<bool()>& iniciar) {
    ProgramaBancada resposta(bancada, testes::xoArgumentosResposta(opcoes),
                             pasta + "/resposta.log");
    const bool ok = iniciar();
    if (bancada.qual == testes::kBancadaKde) {
      // A desktop that asked nothing: the helper still waits for a dialog.
      resposta.xParar(3000);
      return ok;
    }
    EXPECT_EQ(resposta.xnEsperarFim(30000), 0) << "o diálogo do portal não foi respondido";
    return ok;
  }

  // Whether the picture's point (x, y) comes to colour `cor` within 20 s:
  // frames come on change, and the target window may still be settling
  // (maximised, or full screen) after it showed. The colour seen last goes
  // into `visto`.
  static bool xlChegaCor(CapturaTela& captura, int x, int y, const int (&cor)[3],
                         std::string& visto) {
    const auto prazo = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      if (captura.xlCapturar()) {
        const uint8_t* p =
            captura.xoPixels() + (static_cast<std::size_t>(y) * captura.xnLargura() + x) * 4;
        visto = std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
        if (testes::xlCorPerto(p, cor)) return true;
      }
      if (std::chrono::steady_clock::now() > prazo) return false;
      captura.xlAguardarMudanca(200);
    }
  }

  // Stops the share the way the customer does: a click on the indicator
  // in GNOME Shell's top bar (through the share's own pointer).
  void xPararPeloIndicador(InjetorEntrada& injetor) {
    const std::string saida = pasta + "/parar.log";
    ProgramaBancada achar(
        bancada, {"/usr/bin/python3", SUPORTE_PASTA_WAYLAND "/parar_compartilhamento.py"}, saida);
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

  // The share's new keyboard may lose its first keys while the compositor
  // sets it up: Shift until the window sees it.
  bool xlEsperarTeclado(InjetorEntrada& injetor, int limiteMs) {
    return alvo->xlEsperarLinha(
        [&](const std::string& l) {
          xnEntrada(injetor, R"({"t":"k","c":16,"d":true})");
          xnEntrada(injetor, R"({"t":"k","c":16,"d":false})");
          return l == "key Shift_L";
        },
        limiteMs);
  }

  // Runs a command of the attendant (fractions of the 1920 × 1080 screen).
  int xnEntrada(InjetorEntrada& injetor, const std::string& json) {
    ComandoEntrada c;
    EXPECT_TRUE(xlInterpretarEntrada(json, c)) << json;
    const MapaEntrada mapa{0, 0, 1920, 1080, 1, 0, 0, 1920, 1080};
    return injetor.xnExecutar(c, &mapa);
  }

  BancadaWayland bancada;
  // The portal's calls on a GLib sequence of the test's; its limits on the
  // system's clock (a real desktop answers).
  std::shared_ptr<SequenciaGlib> glib = std::make_shared<SequenciaGlib>();
  std::string pasta;
  std::unique_ptr<JanelaAlvoWayland> alvo;
  std::unique_ptr<TelaLocal> tela;
};

}  // namespace vantor::testes
