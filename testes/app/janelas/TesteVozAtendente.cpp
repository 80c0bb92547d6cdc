// A whole voice call in the main window against the local support server,
// with an aiortc attendant behind it and a private PulseAudio: the ring on
// the speaker, the answer, audio both ways, a recording asked and accepted,
// its indicator, and the hang-up.

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/stattext.h>

#include <cmath>

#include "app/ComplementoVoz.h"
#include "tela/rtc/ConexaoRtcGst.h"
#include "testes/app/janelas/JanelaTeste.h"
#include "testes/comum/gui/EsperaGui.h"
#include "testes/tela/rtc/ParAiortc.h"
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
    criarComplementos = [this](JanelaPrincipal& j) {
      DependenciasVoz d;
      d.dispositivos = xoDispositivosAudioPulse();
      d.tocador = xoTocadorToquePulse();
      d.criarMotor = [dispositivos = d.dispositivos](MotorVoz::Eventos e, MotorVoz::Opcoes o) {
        AmbienteMotorVoz ambiente;
        ambiente.fabrica = xoFabricaRtcGst();
        ambiente.dispositivos = dispositivos;
        ambiente.enderecosLocais = {"127.0.0.1"};
        o.cancelarEco = false;  // the canceller would take the test tone for echo
        return xoMotorVozRtc(std::move(ambiente), std::move(e), o);
      };
      auto parte = std::make_unique<ComplementoVoz>(j, std::move(d));
      voz = parte.get();
      return parte;
    };
  }

  // Hands the client's voice signals to the attendant: the offer (answered
  // back through the server) and the candidates.
  void xRepassarSinais() {
    for (const json& m : servidor->xoMensagensCliente(repassadas)) {
      ++repassadas;
      if (!m.is_object() || m.value("tipo", "") != "sinalVoz") continue;
      const json& dados = m["dados"];
      if (dados["tipo"] == "oferta") {
        atendente->xEnviar({{"cmd", "oferta"}, {"sdp", dados["sdp"]}});
        const json resposta = atendente->xoAguardarEvento("resposta", 90000);
        ASSERT_FALSE(resposta.is_null());
        ASSERT_TRUE(servidor->xlEnviarAoCliente(
            {{"tipo", "sinalVoz"},
             {"chamadoId", 501},
             {"dados", {{"tipo", "resposta"}, {"sdp", resposta["sdp"]}}}}));
      } else if (dados["tipo"] == "candidato") {
        atendente->xEnviar(
            {{"cmd", "candidato"}, {"candidato", dados["candidato"]}, {"mid", dados["mid"]}});
      }
    }
  }
  std::string xaTextoVoz() const { return janela->xoPainelVoz().texto->GetLabel().utf8_string(); }
  double xdFrequenciaNoAtendente() {
    atendente->xEnviar({{"cmd", "frequencia"}});
    const json r = atendente->xoAguardarEvento("frequencia", 5000);
    return r.is_null() ? 0 : r["hz"].get<double>();
  }

  ServidorPulseTeste som;
  std::unique_ptr<ParAiortc> atendente = std::make_unique<ParAiortc>();
  std::size_t repassadas = 0;
  ComplementoVoz* voz = nullptr;
};

TEST_F(VozComAtendente, ChamadaCompletaComGravacao) {
  ASSERT_TRUE(atendente->xlAtivo());
  GravadorPulse ouvido("saida.monitor");
  xCriarJanela();
  janela->Show();
  xEsperarAutenticado();
  xEnviar({{"tipo", "listaAtendentes"},
           {"atendentes", {{{"id", 11}, {"nome", "Ana"}, {"online", true}, {"ocupada", false}}}}});
  ASSERT_TRUE(xlClicar(xoAcharPorRotulo(janela, wxString::FromUTF8("Ana — livre"))));
  xBombearEventos();
  xoProxima("chamarAtendente");
  xEnviar({{"tipo", "chamadoAceito"},
           {"chamadoId", 501},
           {"atendenteNome", "Ana"},
           {"iceServers", json::array()}});

  // Ana calls: the ring is heard on the speaker.
  xEnviar({{"tipo", "sinalVoz"}, {"chamadoId", 501}, {"dados", {{"tipo", "chamar"}}}});
  EXPECT_TRUE(voz->xlTocando());
  ASSERT_TRUE(xlEsperarAte([&] {
    const auto v = ouvido.xoAmostras();
    return v.size() > 4800 && xdRms(v, v.size() - 4800, v.size()) > 0.01;
  }));

  ASSERT_TRUE(xlClicar(xoAcharPorRotulo(janela, "Atender")));
  xBombearEventos();
  EXPECT_FALSE(voz->xlTocando());
  ASSERT_TRUE(xlEsperarAte(
      [&] {
        xRepassarSinais();
        return xaTextoVoz().find("Conectando o áudio...") == std::string::npos;
      },
      std::chrono::seconds(90)))
      << xaTextoVoz();

  // Audio both ways: our microphone's 440 Hz at the attendant, the attendant's 660 Hz on our
  // speaker.
  GeradorPulse boca("boca", [](uint64_t n) {
    return 0.3f * static_cast<float>(std::sin(2 * M_PI * 440.0 * static_cast<double>(n) / 48000.0));
  });
  EXPECT_TRUE(xlEsperarAte([&] { return std::fabs(xdFrequenciaNoAtendente() - 440) < 15; },
                           std::chrono::seconds(20)));
  atendente->xEnviar({{"cmd", "tom"}, {"frequencia", 660}});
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
  ASSERT_NE(voz->xoJanelaGravacao(), nullptr);
  ASSERT_TRUE(xlClicar(
      xoAcharPorRotulo(voz->xoJanelaGravacao(), wxString::FromUTF8("Autorizar a gravação"))));
  xBombearEventos();
  EXPECT_EQ(xoProxima("respostaGravacao")["autorizado"], true);
  xEnviar({{"tipo", "situacaoGravacao"},
           {"chamadoId", 501},
           {"situacao", "gravando"},
           {"gravacaoId", 77}});
  EXPECT_TRUE(janela->xoPainelVoz().gravando->IsShown());

  // Hang up: the signal goes out, the indicator goes, the engine logs the call's figures.
  ASSERT_TRUE(xlClicar(xoAcharPorRotulo(janela, "Desligar")));
  xBombearEventos();
  bool desligou = false;
  for (const json& m : servidor->xoMensagensCliente(repassadas)) {
    desligou = desligou || (m.is_object() && m.value("tipo", "") == "sinalVoz" &&
                            m["dados"]["tipo"] == "desligar");
  }
  EXPECT_TRUE(desligou);
  EXPECT_FALSE(janela->xoPainelVoz().gravando->IsShown());
}

}  // namespace
}  // namespace vantor::testes
