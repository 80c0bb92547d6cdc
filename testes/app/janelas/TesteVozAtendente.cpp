// A whole voice call in the main window against the local support server,
// with an aiortc attendant behind it (the server relays the voice signals
// between the program's WebSocket and her) and a private PulseAudio: the
// ring on the speaker, the answer, audio both ways, a recording asked and
// accepted, its indicator, and the hang-up from either side.

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/stattext.h>

#include <cmath>

#include "app/janelas/VistaVozJanela.h"
#include "app/partes/ComplementoVoz.h"
#include "midia/rtc/ConexaoRtcGst.h"
#include "testes/app/janelas/JanelaTeste.h"
#include "testes/comum/gui/EsperaGui.h"
#include "testes/voz/pulse/ServidorPulseTeste.h"
#include "voz/MotorVozRtc.h"
#include "voz/janela/JanelaPedidoGravacao.h"

namespace vantor::testes {
namespace {

using json = nlohmann::json;

class VozComAtendente : public JanelaTeste {
 protected:
  void SetUp() override {
    JanelaTeste::SetUp();
    ASSERT_TRUE(som.xlPronto()) << som.erro;
    // The attendant behind the server: the program's "sinalVoz" reach her,
    // her answers come back over its WebSocket.
    ASSERT_TRUE(servidor->xlLigarPar("voz", xoArgvParAiortc(), {"sinalVoz"}));
    ASSERT_FALSE(servidor->xoEsperarSaidaPar("voz", "pronto", 90000).is_null());
    criarComplementos = [this](SessaoComplementos& s, AnfitriaoComplementos& j,
                               AnfitriaoVistas& v) {
      DependenciasVoz d;
      d.dispositivos = xoDispositivosAudioPulse();
      d.tocador = xoTocadorToquePulse();
      d.criarMotor = [dispositivos = d.dispositivos](MotorVoz::Eventos e, MotorVoz::Opcoes o) {
        // A real peer: the engine and its connections on the system's clock.
        AmbienteMotorVoz ambiente(xoRelogioSistema());
        ambiente.fabrica = xoFabricaRtcGst(xoRelogioSistema());
        ambiente.dispositivos = dispositivos;
        ambiente.enderecosLocais = {"127.0.0.1"};
        o.cancelarEco = false;  // the canceller would take the test tone for echo
        return xoMotorVozRtc(std::move(ambiente), std::move(e), o);
      };
      auto propria = std::make_unique<VistaVozJanela>(s, v);
      vistaVoz = propria.get();
      auto parte = std::make_unique<ComplementoVoz>(s, j, std::move(d), std::move(propria));
      voz = parte.get();
      return parte;
    };
  }

  // Ana's support call is in service and she calls by voice: the ring.
  void xAnaChama() {
    xCriarJanela();
    janela->Show();
    xEsperarAutenticado();
    ASSERT_NO_FATAL_FAILURE(xEmAtendimentoComAna());
    xEnviar({{"tipo", "sinalVoz"}, {"chamadoId", 501}, {"dados", {{"tipo", "chamar"}}}});
  }
  // The customer answers; true once the audio is up (the offer, the
  // candidates and the answer go through the server on their own).
  bool xlAtenderAte() {
    if (!xlClicar(xoAcharPorRotulo(janela, "Atender"))) return false;
    xBombearEventos();
    return xlEsperarAte(
        [&] { return xaTextoVoz().find("Conectando o áudio...") == std::string::npos; },
        std::chrono::seconds(90));
  }
  std::string xaTextoVoz() const { return vistaVoz->xoPainel().texto->GetLabel().utf8_string(); }
  std::string xaTituloVoz() const { return vistaVoz->xoPainel().titulo->GetLabel().utf8_string(); }
  double xdFrequenciaNoAtendente() {
    servidor->xlEnviarAoPar("voz", {{"cmd", "frequencia"}});
    const json r = servidor->xoEsperarSaidaPar("voz", "frequencia", 5000);
    return r.is_null() ? 0 : r["hz"].get<double>();
  }
  // How many voice signals of that type the program sent so far.
  int xnSinaisVoz(const std::string& tipo) {
    int n = 0;
    for (const json& m : servidor->xoMensagensCliente(0)) {
      n += m.is_object() && m.value("tipo", "") == "sinalVoz" && m["dados"]["tipo"] == tipo;
    }
    return n;
  }

  ServidorPulseTeste som;
  ComplementoVoz* voz = nullptr;
  VistaVozJanela* vistaVoz = nullptr;
};

TEST_F(VozComAtendente, ChamadaCompletaComGravacao) {
  GravadorPulse ouvido("saida.monitor");
  ASSERT_NO_FATAL_FAILURE(xAnaChama());

  // Ana calls: the ring is heard on the speaker.
  EXPECT_TRUE(voz->xlTocando());
  ASSERT_TRUE(xlEsperarAte([&] {
    const auto v = ouvido.xoAmostras();
    return v.size() > 4800 && xdRms(v, v.size() - 4800, v.size()) > 0.01;
  }));

  ASSERT_TRUE(xlAtenderAte()) << xaTextoVoz();
  EXPECT_FALSE(voz->xlTocando());

  // Audio both ways: our microphone's 440 Hz at the attendant, the attendant's 660 Hz on our
  // speaker.
  GeradorPulse boca("boca", [](uint64_t n) {
    return 0.3f * static_cast<float>(std::sin(2 * M_PI * 440.0 * static_cast<double>(n) / 48000.0));
  });
  EXPECT_TRUE(xlEsperarAte([&] { return std::fabs(xdFrequenciaNoAtendente() - 440) < 15; },
                           std::chrono::seconds(20)));
  servidor->xlEnviarAoPar("voz", {{"cmd", "tom"}, {"frequencia", 660}});
  ouvido.xLimpar();
  double hz = 0;
  EXPECT_TRUE(xlEsperarAte(
      [&] {
        const auto v = ouvido.xoAmostras();
        if (v.size() < 24000) return false;
        hz = xdFrequencia(v, v.size() - 24000, v.size());
        if (std::fabs(hz - 660) < 15) return true;
        ouvido.xLimpar();
        return false;
      },
      std::chrono::seconds(20)))
      << hz;

  // The attendant asks to record; the customer agrees; the server reports the recording.
  xEnviar({{"tipo", "pedidoGravacao"},
           {"chamadoId", 501},
           {"atendenteNome", "Ana"},
           {"segundos", 120}});
  ASSERT_NE(vistaVoz->xoJanelaGravacao(), nullptr);
  ASSERT_TRUE(xlClicar(
      xoAcharPorRotulo(vistaVoz->xoJanelaGravacao(), wxString::FromUTF8("Autorizar a gravação"))));
  xBombearEventos();
  EXPECT_EQ(xoProxima("respostaGravacao")["autorizado"], true);
  xEnviar({{"tipo", "situacaoGravacao"},
           {"chamadoId", 501},
           {"situacao", "gravando"},
           {"gravacaoId", 77}});
  EXPECT_TRUE(vistaVoz->xoPainel().gravando->IsShown());

  // Hang up: the signal goes out, the indicator goes, the engine logs the call's figures.
  ASSERT_TRUE(xlClicar(xoAcharPorRotulo(janela, "Desligar")));
  EXPECT_TRUE(xlEsperarAte([&] { return xnSinaisVoz("desligar") > 0; }));
  EXPECT_EQ(xnSinaisVoz("desligar"), 1);
  EXPECT_FALSE(vistaVoz->xoPainel().gravando->IsShown());
  // The relay handed it to the attendant, who closes her side.
  EXPECT_FALSE(servidor
                   ->xoEsperarSaidaPar(
                       "voz",
                       [](const json& l) {
                         return l.value("ev", "") == "estado" && l.value("estado", "") == "closed";
                       },
                       20000)
                   .is_null());
}

TEST_F(VozComAtendente, AtendenteDesliga) {
  ASSERT_NO_FATAL_FAILURE(xAnaChama());
  ASSERT_TRUE(xlAtenderAte()) << xaTextoVoz();
  EXPECT_EQ(xnSinaisVoz("oferta"), 1);
  xAvancar(7000);

  // Ana hangs up: her "desligar" comes over the WebSocket and she closes her side.
  ASSERT_TRUE(
      servidor->xlEnviarAoPar("voz", {{"cmd", "sinal"}, {"dados", {{"tipo", "desligar"}}}}));
  ASSERT_TRUE(servidor->xlEnviarAoPar("voz", {{"cmd", "fechar"}}));
  EXPECT_TRUE(xlEsperarAte([&] { return xaTituloVoz() == "Ana encerrou a chamada de voz (0:07)."; },
                           std::chrono::seconds(20)))
      << xaTituloVoz();
  const PainelVoz p = vistaVoz->xoPainel();
  EXPECT_FALSE(p.desligar->IsShown());
  EXPECT_FALSE(p.mudo->IsShown());
  EXPECT_TRUE(p.ligar->IsShown());
  EXPECT_EQ(xnSinaisVoz("desligar"), 0);  // she hung up: nothing to tell her

  // Her close reaches nothing of ours: no new offer while the window runs on.
  for (int i = 0; i < 4; ++i) {
    xAvancar(1000);
    xlEsperarAte([] { return false; }, std::chrono::milliseconds(500));
  }
  EXPECT_EQ(xnSinaisVoz("oferta"), 1);
  EXPECT_EQ(xaTituloVoz(), "Ana encerrou a chamada de voz (0:07).");
}

}  // namespace
}  // namespace vantor::testes
