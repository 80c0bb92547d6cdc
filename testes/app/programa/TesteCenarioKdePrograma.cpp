// The remote screen on a KDE Plasma Wayland desktop (the headless desktop of
// scripts/kde-testes.sh), whose virtual output gives the share no picture on
// machines without a GPU: the desktop (KWin 5.27) grants the share, no frame
// comes, and both sides are told why. KWin 6 without OpenGL compositing
// refuses the share itself after its dialog: not this scenario. The attendant is the test itself, over the
// server's relay (no WebRTC needed to see what she is sent).

#include <gtest/gtest.h>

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

class CenarioProgramaKde : public CenarioPrograma {
 protected:
  void SetUp() override {
    bancada.qual = kBancadaKde;
    SUPORTE_BANCADA_WAYLAND(bancada);
    if (xlKwinSemCompartilhamento(bancada)) GTEST_SKIP() << kKwinSemCompartilhamento;
    // The program reaches XWayland through its socket file (see the GNOME
    // scenario: the abstract socket is in the machine's network).
    const std::string numero = bancada.x11.substr(1, bancada.x11.find('.') - 1);
    ASSERT_TRUE(xlSoqueteAceita("/tmp/.X11-unix/X" + numero))
        << "o XWayland da bancada (" << bancada.x11 << ") não atende";
    ambiente = std::make_unique<AmbienteWayland>(bancada);
  }
  void TearDown() override {
    CenarioPrograma::TearDown();
    ambiente.reset();
  }

  // The program's next "sinalTela" whose signal is `tipo` (others skipped).
  json xoSinal(const std::string& tipo) {
    for (;;) {
      json m = xoProxima("sinalTela", std::chrono::seconds(120));
      if (m.is_null() || m["dados"].value("tipo", "") == tipo) return m;
    }
  }

  BancadaWayland bancada;
  std::unique_ptr<AmbienteWayland> ambiente;
};

TEST_F(CenarioProgramaKde, CompartilhamentoSemImagemAvisaAtendenteECliente) {
  ASSERT_NO_FATAL_FAILURE(xIniciarEAtivar());
  ASSERT_NO_FATAL_FAILURE(xEnviarAtendentes());
  ASSERT_NO_FATAL_FAILURE(xChamar("Ana — livre", 11));
  ASSERT_NO_FATAL_FAILURE(xAceito(502, "Ana"));

  // The attendant opens the screen, then asks for the relay: the share
  // starts (KDE asks the customer nothing) and its frames never come.
  xPasso("tela-kde");
  xEnviar({{"tipo", "sinalTela"}, {"chamadoId", chamado}, {"dados", {{"tipo", "pronto"}}}});
  ASSERT_FALSE(xoSinal("oferta").is_null()) << programa.xaLog();
  xEnviar({{"tipo", "sinalTela"}, {"chamadoId", chamado}, {"dados", {{"tipo", "retransmitir"}}}});

  // The attendant gets the reason on the screen's text path, then "fim".
  const std::string motivo = "a imagem da tela não chegou pelo PipeWire";
  json falha;
  for (;;) {
    falha = xoProxima("entradaTela", std::chrono::seconds(120));
    if (falha.is_null() || falha["dados"].value("t", "") == "falhaTela") break;
  }
  ASSERT_FALSE(falha.is_null()) << programa.xaLog();
  EXPECT_EQ(falha.value("chamadoId", 0), chamado);
  EXPECT_EQ(falha["dados"].value("motivo", "").rfind(motivo, 0), 0u) << falha.dump();
  EXPECT_FALSE(xoSinal("fim").is_null()) << programa.xaLog();

  // The customer sees why in place of the wait for the screen (the label
  // may be wrapped: its line feeds read as blanks).
  const std::string detalhe = "A tela remota não pôde ser compartilhada: " + motivo;
  EXPECT_TRUE(xlEsperarAte(
      [&] {
        const json janela = xoJanela(kTituloJanela);
        if (janela.is_null()) return false;
        for (const json& controle : janela["controles"]) {
          std::string rotulo = controle.value("rotulo", "");
          for (char& c : rotulo) {
            if (c == '\n') c = ' ';
          }
          if (rotulo.find(detalhe) != std::string::npos) return true;
        }
        return false;
      },
      std::chrono::seconds(60)))
      << xaTituloStatus();
  EXPECT_TRUE(xlTemTexto(kTituloJanela, "Ana atendeu o chamado", false)) << xaTituloStatus();
}

}  // namespace
}  // namespace vantor::testes
