// The support session's remote screen on a GNOME Wayland desktop (the
// headless desktop of scripts/wayland-testes.sh): the program runs its
// toolkit on XWayland, shares the screen through the desktop portal once the
// customer consents (the dialog answered through accessibility), and the
// aiortc attendant behind the server's relay sees the real screen, whose
// native Wayland window gets the attendant's click and accented text.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "testes/app/programa/AmbienteWayland.h"
#include "testes/app/programa/CenarioPrograma.h"
#include "testes/app/programa/ProgramaTeste.h"
#include "testes/comum/SoqueteAceita.h"
#include "testes/comum/gui/EsperaGui.h"
#include "testes/comum/wayland/BancadaWayland.h"

namespace vantor::testes {
namespace {

using json = nlohmann::json;

// The native window's colour (#1565c0).
constexpr int kAlvoR = 0x15, kAlvoG = 0x65, kAlvoB = 0xC0;

bool xlPerto(const json& rgb, int r, int g, int b) {
  return rgb.is_array() && rgb.size() == 3 && std::abs(rgb[0].get<int>() - r) <= 32 &&
         std::abs(rgb[1].get<int>() - g) <= 32 && std::abs(rgb[2].get<int>() - b) <= 32;
}

bool xlEvento(const json& linha, const std::string& ev) {
  return linha.is_object() && linha.value("ev", "") == ev;
}

class CenarioProgramaWayland : public CenarioPrograma {
 protected:
  void SetUp() override {
    SUPORTE_BANCADA_WAYLAND(bancada);
    if (!rede.xlAtiva()) {
      if (xlSobCi()) FAIL() << "sem rede própria para o WebRTC: " << rede.erro;
      GTEST_SKIP() << "tela remota não testada: " << rede.erro;
    }
    // In this test's network the program reaches XWayland only through its
    // socket file (the abstract socket is in the machine's network): an X
    // server started in another network on the same number (it sees no
    // abstract socket there) replaces that file and deletes it when it ends.
    const std::string numero = bancada.x11.substr(1, bancada.x11.find('.') - 1);
    const std::string soqueteX = "/tmp/.X11-unix/X" + numero;
    ASSERT_TRUE(xlSoqueteAceita(soqueteX))
        << "o XWayland da bancada (" << bancada.x11 << ") não atende em " << soqueteX
        << ": o arquivo foi apagado ou tomado por outro servidor X";
    ambiente = std::make_unique<AmbienteWayland>(bancada);
  }
  void TearDown() override {
    if (HasFailure() && alvo) {
      std::string linhas;
      for (const std::string& l : alvo->xoLinhas()) linhas += l + "\n";
      ADD_FAILURE() << "a janela nativa recebeu:\n" << linhas;
    }
    CenarioPrograma::TearDown();
    alvo.reset();
    ambiente.reset();
  }

  // The remote screen on the Wayland desktop: the attendant opens it, the
  // customer consents in the portal's dialog, the attendant sees the native
  // window on the screen, clicks it and types into it; then closes the screen.
  void xTelaRemotaWayland();

  BancadaWayland bancada;
  std::unique_ptr<AmbienteWayland> ambiente;
  std::unique_ptr<JanelaAlvoWayland> alvo;
};

void CenarioProgramaWayland::xTelaRemotaWayland() {
  xPasso("tela-wayland-conexao");
  // The native window, maximised over the program's own.
  const std::string pasta = (programa.pasta / "alvo").string();
  std::filesystem::create_directories(pasta);
  alvo = std::make_unique<JanelaAlvoWayland>(bancada, "#1565c0", pasta);
  ASSERT_TRUE(alvo->xlEsperarLinha([](const std::string& l) { return l.rfind("shown", 0) == 0; },
                                   60000))
      << "a janela nativa não apareceu";
  ASSERT_FALSE(xoDoPar(
                   "atendente", [](const json& l) { return xlEvento(l, "pronto"); },
                   std::chrono::seconds(90))
                   .is_null());
  ASSERT_TRUE(servidor.xlEnviarAoPar("atendente", {{"cmd", "video"}, {"ativo", true}}));

  // The customer consents, with control, as soon as the portal asks.
  ProgramaBancada consentimento(bancada, xoArgumentosResposta({"--limite", "120"}),
                                pasta + "/consentimento.log");
  xEnviar({{"tipo", "sinalTela"}, {"chamadoId", chamado}, {"dados", {{"tipo", "pronto"}}}});
  const json oferta = xoDoPar(
      "atendente",
      [](const json& l) {
        return xlEvento(l, "ws") && l["mensagem"]["dados"].value("tipo", "") == "oferta";
      },
      std::chrono::seconds(150));
  ASSERT_FALSE(oferta.is_null()) << programa.xaLog();
  EXPECT_EQ(oferta["mensagem"].value("chamadoId", 0), chamado);
  EXPECT_EQ(consentimento.xnEsperarFim(30000), 0) << "o diálogo do portal não foi respondido";
  ASSERT_TRUE(xlEsperarTexto(kTituloJanela, atendente + " está acessando este computador",
                             std::chrono::seconds(90), false))
      << xaTituloStatus() << programa.xaLog();
  EXPECT_EQ(programa.xnNoLog("sessão Wayland: tela e controle pelo portal"), 1) << programa.xaLog();

  // What the attendant decodes is GNOME's screen: the native window's colour.
  const json visto = xoDoPar("atendente", [](const json& l) {
    return xlEvento(l, "quadro") && (xlPerto(l["vermelho"], kAlvoR, kAlvoG, kAlvoB) ||
                                     xlPerto(l["azul"], kAlvoR, kAlvoG, kAlvoB));
  });
  ASSERT_FALSE(visto.is_null()) << "a atendente não viu a janela nativa";
  EXPECT_EQ(visto.value("largura", 0), 1920);
  EXPECT_EQ(visto.value("altura", 0), 1080);

  // The attendant's pointer, click and text reach the native window.
  xPasso("tela-wayland-entrada");
  const auto enviar = [&](const std::string& comando) {
    EXPECT_TRUE(servidor.xlEnviarAoPar(
        "atendente", {{"cmd", "enviar"}, {"canal", "entrada"}, {"texto", comando}}));
  };
  // The share's new pointer may lose its first events while the compositor
  // sets it up: it moves until the window sees it.
  ASSERT_TRUE(alvo->xlEsperarLinha(
      [&](const std::string& l) {
        enviar(R"({"t":"m","x":0.3,"y":0.55})");
        enviar(R"({"t":"m","x":0.25,"y":0.5})");
        return l == "motion";
      },
      60000))
      << programa.xaLog();
  enviar(R"({"t":"b","b":0,"d":true,"x":0.25,"y":0.5})");
  enviar(R"({"t":"b","b":0,"d":false,"x":0.25,"y":0.5})");
  // The window logs its own coordinates: x is the screen's (it is
  // maximised at the left edge), y is off by the top bar.
  int x = -1, y = -1, botao = -1;
  ASSERT_TRUE(alvo->xlEsperarLinha(
      [&](const std::string& l) {
        return std::sscanf(l.c_str(), "click %d %d button %d", &x, &y, &botao) == 3;
      },
      30000))
      << "o clique não chegou à janela nativa";
  EXPECT_NEAR(x, 480, 1);  // 1919 × 0.25
  EXPECT_EQ(botao, 1);
  // Likewise the keyboard: Shift until the window sees it, then text with
  // accents (through the Brazilian layout's dead keys).
  ASSERT_TRUE(alvo->xlEsperarLinha(
      [&](const std::string& l) {
        enviar(R"({"t":"k","c":16,"d":true})");
        enviar(R"({"t":"k","c":16,"d":false})");
        return l == "key Shift_L";
      },
      30000));
  // (At most 8 characters a command.)
  enviar(R"({"t":"u","s":"Olá,"})");
  enviar(R"({"t":"u","s":" ação"})");
  EXPECT_TRUE(
      alvo->xlEsperarLinha([](const std::string& l) { return l == "text Olá, ação"; }, 30000))
      << "o texto não chegou à janela nativa";

  // The attendant closes the screen: the share ends and the status is back.
  xPasso("tela-wayland-fim");
  ASSERT_TRUE(
      servidor.xlEnviarAoPar("atendente", {{"cmd", "sinal"}, {"dados", {{"tipo", "fim"}}}}));
  ASSERT_TRUE(xlEsperarTexto(kTituloJanela, atendente + " atendeu o chamado",
                             std::chrono::seconds(60), false))
      << xaTituloStatus();
  // The share and the connection are over before the session goes on.
  EXPECT_TRUE(programa.xlEsperarNoLog("tela remota: conexão fechada (a atendente fechou a tela)"))
      << programa.xaLog();
  EXPECT_TRUE(
      servidor.xoTirarSaidaPar("atendente", [](const json& l) { return xlEvento(l, "erro_video"); })
          .empty());
  servidor.xoComando({{"cmd", "par_parar"}, {"nome", "atendente"}});
}

TEST_F(CenarioProgramaWayland, TelaRemotaNoGnomeWayland) {
  ASSERT_NO_FATAL_FAILURE(xLigarAtendentes());
  ASSERT_NO_FATAL_FAILURE(xIniciarEAtivar());
  ASSERT_NO_FATAL_FAILURE(xEnviarAtendentes());
  ASSERT_NO_FATAL_FAILURE(xChamar("Ana — livre", 11));
  ASSERT_NO_FATAL_FAILURE(xAceito(502, "Ana"));
  ASSERT_NO_FATAL_FAILURE(xTelaRemotaWayland());
  ASSERT_NO_FATAL_FAILURE(xEncerradoPelaAtendente());
  ASSERT_NO_FATAL_FAILURE(xAvaliar(5, "Ótimo"));
  // "Sair" also finds no error line in the program's log.
  ASSERT_NO_FATAL_FAILURE(xSair());
}

// Consecutive calls with the screen changing, on GNOME: the native window
// over the screen changes colour (with a region of noise on it when
// SUPORTE_CHAMADAS_TELA_RUIDO asks); the customer consents in each call. Only
// when asked for, beside a load (scripts/chamadas-tela-carga.sh).
TEST_F(CenarioProgramaWayland, ChamadasSeguidasSobCarga) {
  const std::string pasta = (programa.pasta / "alvo").string();
  std::filesystem::create_directories(pasta);
  TelaCarga tela;
  tela.nome = "GNOME";
  int consentimentos = 0;
  tela.pintar = [&](std::uint32_t cor) {
    if (!alvo) {
      // A busy region of changing noise on it, when asked (WIDTHxHEIGHT).
      if (const char* ruido = std::getenv("SUPORTE_CHAMADAS_TELA_RUIDO")) {
        std::ofstream(pasta + "/alvo.log.ruido") << ruido << "\n";
      }
      alvo = std::make_unique<JanelaAlvoWayland>(bancada, "#1565c0", pasta);
      EXPECT_TRUE(alvo->xlEsperarLinha(
          [](const std::string& l) { return l.rfind("shown", 0) == 0; }, 60000))
          << "a janela nativa não apareceu";
    }
    // Written whole, then put in place: the window reads it every 5 ms.
    const std::string arquivo = pasta + "/alvo.log.cor";
    char texto[16];
    std::snprintf(texto, sizeof texto, "#%06x", cor);
    std::ofstream(arquivo + ".novo") << texto << "\n";
    std::filesystem::rename(arquivo + ".novo", arquivo);
  };
  tela.consentir = [&]() -> std::shared_ptr<void> {
    return std::make_shared<ProgramaBancada>(
        bancada, xoArgumentosResposta({"--limite", "120"}),
        pasta + "/consentimento-" + std::to_string(++consentimentos) + ".log");
  };
  xChamadasSeguidasSobCarga(tela);
}

}  // namespace
}  // namespace vantor::testes
