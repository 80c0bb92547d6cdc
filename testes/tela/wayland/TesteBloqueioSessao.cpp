// A share that the customer's lock screen interrupts: on GNOME the portal's
// session and its stream go on while the session is locked (the attendant
// sees the lock screen), and the desktop comes back after the unlock, with
// no new question to the customer.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "tela/wayland/TelaLocalWayland.h"
#include "testes/comum/wayland/BancadaWayland.h"

namespace vantor {
namespace {

using testes::BancadaWayland;
using testes::JanelaAlvoWayland;
using testes::ProgramaBancada;

// The middle of the picture is the target window.
bool xlAzul(const CapturaTela& captura) {
  return testes::xlCorPerto(captura.xoPixels() + (540 * 1920 + 960) * 4, testes::kAzulAlvo);
}

class BloqueioSessao : public ::testing::Test {
 protected:
  void SetUp() override {
    SUPORTE_BANCADA_WAYLAND(bancada);
    pasta = ::testing::TempDir() + "/bloqueio-sessao";
    std::system(("rm -rf '" + pasta + "' && mkdir -p '" + pasta + "'").c_str());
    alvo = std::make_unique<JanelaAlvoWayland>(bancada, "#1565c0", pasta);
    ASSERT_TRUE(
        alvo->xlEsperarLinha([](const std::string& l) { return l.rfind("shown", 0) == 0; }, 30000))
        << "a janela de teste não apareceu no Wayland";
    OpcoesTelaWayland o;
    o.barramento = bancada.barramento;
    o.limiteConsentimentoMs = 90000;
    tela = xoCriarTelaLocalWayland(o, std::make_shared<SequenciaGlib>(), xoRelogioSistema());
  }
  // Whatever happened, the desktop is left unlocked for the next test.
  void TearDown() override {
    if (!pasta.empty()) xaTelaDeBloqueio("SetActive", "false");
  }

  // Calls GNOME Shell's lock screen (org.gnome.ScreenSaver, on the name the
  // shell owns); its answer, or "" when the call failed.
  std::string xaTelaDeBloqueio(const std::string& metodo, const std::string& argumento = "") {
    const std::string saida = pasta + "/bloqueio-" + metodo + ".log";
    std::remove(saida.c_str());
    std::vector<std::string> a = {"/usr/bin/gdbus",
                                  "call",
                                  "--session",
                                  "--dest",
                                  "org.gnome.Shell.ScreenShield",
                                  "--object-path",
                                  "/org/gnome/ScreenSaver",
                                  "--method",
                                  "org.gnome.ScreenSaver." + metodo};
    if (!argumento.empty()) a.push_back(argumento);
    ProgramaBancada chamada(bancada, a, saida);
    if (chamada.xnEsperarFim(30000) != 0) return "";
    std::ifstream f(saida);
    std::string linha;
    std::getline(f, linha);
    return linha.empty() ? "()" : linha;
  }

  // Asks the shell until its lock screen is (or is not) active; false when
  // that did not happen in time.
  bool xlEsperarBloqueio(bool ativa, int limiteMs = 30000) {
    const std::string esperado = ativa ? "(true,)" : "(false,)";
    const auto fim = std::chrono::steady_clock::now() + std::chrono::milliseconds(limiteMs);
    do {
      if (xaTelaDeBloqueio("GetActive") == esperado) return true;
    } while (std::chrono::steady_clock::now() < fim);
    return false;
  }

  // Captures until the picture is (or is not) the target window; false
  // when that did not happen in time or the capture failed. Frames come on
  // change: between two looks the wait is for the next one, not a spin that
  // takes the processor from the compositor.
  bool xlEsperarImagem(CapturaTela& captura, bool azul, int limiteMs = 30000) {
    const auto fim = std::chrono::steady_clock::now() + std::chrono::milliseconds(limiteMs);
    while (std::chrono::steady_clock::now() < fim) {
      if (!captura.xlCapturar()) return false;
      if (xlAzul(captura) == azul) return true;
      captura.xlAguardarMudanca(200);
    }
    return false;
  }

  BancadaWayland bancada;
  std::string pasta;
  std::unique_ptr<JanelaAlvoWayland> alvo;
  std::unique_ptr<TelaLocal> tela;
};

TEST_F(BloqueioSessao, CompartilhamentoSobreviveAoBloqueioEVoltaAoDesbloquear) {
  auto captura = tela->xoNovaCaptura();
  std::string erro;
  {
    ProgramaBancada resposta(bancada, testes::xoArgumentosResposta({}), pasta + "/resposta.log");
    ASSERT_TRUE(captura->xlIniciar(RegiaoCaptura{0, 0, 1920, 1080, 1}, erro)) << erro;
    ASSERT_EQ(resposta.xnEsperarFim(30000), 0) << "o diálogo do portal não foi respondido";
  }
  ASSERT_TRUE(xlEsperarImagem(*captura, true));

  // The customer locks the session: the share goes on, showing the lock
  // screen.
  ASSERT_EQ(xaTelaDeBloqueio("Lock"), "()") << "o GNOME Shell não bloqueou a sessão";
  EXPECT_TRUE(xlEsperarBloqueio(true)) << "o GNOME Shell não mostra a tela de bloqueio";
  EXPECT_TRUE(xlEsperarImagem(*captura, false)) << "a tela de bloqueio não apareceu na imagem";
  EXPECT_FALSE(captura->xlEncerradaPeloUsuario());

  // Unlocked: the desktop is back in the same share.
  ASSERT_EQ(xaTelaDeBloqueio("SetActive", "false"), "()");
  // The shield goes down with an animation: the shell says so once it ended.
  EXPECT_TRUE(xlEsperarBloqueio(false)) << "o GNOME Shell não desbloqueou a sessão";
  EXPECT_TRUE(xlEsperarImagem(*captura, true)) << "a área de trabalho não voltou à imagem";
  EXPECT_FALSE(captura->xlEncerradaPeloUsuario());
  std::string e;
  auto injetor = tela->xoNovoInjetor(e);
  ASSERT_TRUE(injetor) << e;
  const MapaEntrada mapa{0, 0, 1920, 1080, 1, 0, 0, 1920, 1080};
  EXPECT_TRUE(alvo->xlEsperarLinha(
      [&](const std::string& l) {
        // (Ending away from the middle, where other tests read the picture:
        // the pointer is drawn into it.)
        for (const char* json : {R"({"t":"m","x":0.5,"y":0.5})", R"({"t":"m","x":0.9,"y":0.8})"}) {
          ComandoEntrada c;
          xlInterpretarEntrada(json, c);
          injetor->xnExecutar(c, &mapa);
        }
        return l == "motion";
      },
      10000))
      << "a entrada não chegou à janela depois do desbloqueio";
}

}  // namespace
}  // namespace vantor
