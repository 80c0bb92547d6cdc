// The voice step of the scenario: the aiortc attendant behind the local
// support server's relay calls, the customer answers, audio goes both ways
// through the private PulseAudio (a tone into the program's microphone
// heard by the attendant, the attendant's tone heard on the program's
// speaker), and the customer hangs up.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "testes/app/programa/CenarioPrograma.h"
#include "testes/comum/gui/EsperaGui.h"
#include "testes/voz/pulse/ServidorPulseTeste.h"

namespace vantor::testes {

using json = nlohmann::json;

void CenarioPrograma::xPrepararSom() {
  if (!xlComWebrtc()) return;
  xPasso("som");
  // Before the program starts: it inherits PULSE_SERVER.
  som = std::make_unique<ServidorPulseTeste>();
  ASSERT_TRUE(som->xlPronto()) << som->erro;
  ASSERT_TRUE(servidor.xlLigarPar("voz", xoArgvParAiortc(), {"sinalVoz"}));
}

void CenarioPrograma::xVoz() {
  if (!xlComWebrtc()) return;
  xPasso("voz-toque");
  ASSERT_FALSE(xoDoPar(
                   "voz", [](const json& l) { return l.value("ev", "") == "pronto"; },
                   std::chrono::seconds(90))
                   .is_null());
  GravadorPulse ouvido("saida.monitor");
  // The attendant calls: the ring is heard on the speaker.
  xEnviar({{"tipo", "sinalVoz"}, {"chamadoId", chamado}, {"dados", {{"tipo", "chamar"}}}});
  ASSERT_TRUE(xlEsperarAte([&] {
    const auto v = ouvido.xoAmostras();
    return v.size() > 4800 && xdRms(v, v.size() - 4800, v.size()) > 0.01;
  })) << "o toque não tocou";

  xPasso("voz-atender");
  ASSERT_NO_FATAL_FAILURE(xClicar(kTituloJanela, "Atender"));
  ASSERT_TRUE(xlEsperarTexto(kTituloJanela, "Em chamada de voz com " + atendente));
  // The offer went through the relay and was answered: the audio connects.
  ASSERT_TRUE(xlEsperarAte(
      [&] {
        return xlTemTexto(kTituloJanela, "Em chamada de voz com " + atendente) &&
               !xlTemTexto(kTituloJanela, "Conectando o áudio...");
      },
      std::chrono::seconds(90)))
      << xaTituloStatus() << programa.xaLog();

  // Our microphone's 440 Hz at the attendant.
  xPasso("voz-microfone");
  GeradorPulse boca("boca", [](uint64_t n) {
    return 0.3f * static_cast<float>(std::sin(2 * M_PI * 440.0 * static_cast<double>(n) / 48000.0));
  });
  double hz = 0;
  EXPECT_TRUE(xlEsperarAte(
      [&] {
        servidor.xlEnviarAoPar("voz", {{"cmd", "frequencia"}});
        const json r = xoDoPar(
            "voz", [](const json& l) { return l.value("ev", "") == "frequencia"; },
            std::chrono::seconds(10));
        hz = r.is_null() ? 0 : r.value("hz", 0.0);
        return std::fabs(hz - 440) < 15;
      },
      std::chrono::seconds(60)))
      << "a atendente ouviu " << hz << " Hz";

  // The attendant's 660 Hz on our speaker.
  xPasso("voz-alto-falante");
  ASSERT_TRUE(servidor.xlEnviarAoPar("voz", {{"cmd", "tom"}, {"frequencia", 660}}));
  ouvido.xLimpar();
  EXPECT_TRUE(xlEsperarAte(
      [&] {
        const auto v = ouvido.xoAmostras();
        if (v.size() < 24000) return false;
        hz = xdFrequencia(v, v.size() - 24000, v.size());
        if (std::fabs(hz - 660) < 15) return true;
        ouvido.xLimpar();
        return false;
      },
      std::chrono::seconds(60)))
      << "o alto-falante tocou " << hz << " Hz";

  // The recording asked for during the call.
  ASSERT_NO_FATAL_FAILURE(xGravacaoAutorizada());
  ASSERT_TRUE(xlEsperarTexto(kTituloJanela, "● Gravando esta chamada"));

  // The customer hangs up: the attendant gets "desligar".
  xPasso("voz-desligar");
  ASSERT_NO_FATAL_FAILURE(xClicar(kTituloJanela, "Desligar"));
  const json desligar = xoDoPar("voz", [](const json& l) {
    return l.value("ev", "") == "ws" && l["mensagem"]["dados"].value("tipo", "") == "desligar";
  });
  ASSERT_FALSE(desligar.is_null());
  EXPECT_EQ(desligar["mensagem"].value("chamadoId", 0), chamado);
  ASSERT_TRUE(xlEsperarAte([&] { return !xlTemTexto(kTituloJanela, "Em chamada de voz"); }));
  servidor.xoComando({{"cmd", "par_parar"}, {"nome", "voz"}});
}

}  // namespace vantor::testes
