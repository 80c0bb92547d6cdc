// The remote-screen engine with the real X11 capture, on a display of the
// test's own, when the X server's damage leaves a change out: the whole
// comparison on the engine's clock brings it to the attendant.

// gtest before Xlib: Xlib defines macros (None, Bool) that clash with it.
#include <gtest/gtest.h>

#include "PinturaRaizX11.h"
#include "XvfbProprio.h"
#include "tela/MotorWebrtc.h"
#include "tela/x11/CapturaX11.h"
#include "testes/midia/ConexaoRtcFalsa.h"
#include "testes/tela/CapturaSemDano.h"
#include "testes/tela/TelaLocalFalsa.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vantor::testes {
namespace {

TEST(ConferenciaX11, MudancaSemDanoChegaPelaComparacaoComATela) {
  XvfbProprio servidor(320, 240);
  const std::string nome = servidor.xaNome();
  ASSERT_FALSE(nome.empty()) << "Xvfb não iniciou";
  ASSERT_TRUE(xlPintarRaizX11(nome, 0x202020));
  auto estado = std::make_shared<EstadoSemDano>();
  auto tela = std::make_shared<TelaLocalFalsa>(std::vector<MonitorTela>{{0, 0, 320, 240, true}});
  tela->envolverCaptura = [estado, nome](std::unique_ptr<CapturaTela>) -> std::unique_ptr<CapturaTela> {
    return std::make_unique<CapturaSemDano>(xoCriarCapturaX11(nome), estado);
  };
  RelogioTeste relogio;
  std::mutex mutex;
  std::vector<std::string> pecas;
  MotorTela::Eventos eventos;
  eventos.aoSinalTela = [](std::int64_t, const DadosSinal&) {};
  eventos.aoTransmissao = [](std::int64_t, bool) {};
  eventos.aoEntradaTela = [](std::int64_t, const std::string&) {};
  eventos.aoDesenho = [](const ComandoEntrada&, const RegiaoCaptura&) {};
  eventos.aoFalhaTela = [](std::int64_t, const std::string&) {};
  eventos.enviarBinarioWs = [&](std::string&& m) {
    std::lock_guard<std::mutex> t(mutex);
    pecas.push_back(std::move(m));
    return true;
  };
  eventos.pendentesBinarioWs = [] { return 0u; };
  AmbienteMotorTela ambiente;
  ambiente.fabrica = std::make_shared<FabricaFalsa>();
  ambiente.tela = tela;
  ambiente.relogio = relogio;
  auto copia = [&] {
    std::lock_guard<std::mutex> t(mutex);
    return pecas;
  };
  {
    MotorWebrtc motor(std::move(eventos), 15, 1500, ambiente);
    motor.xIniciarSessao(7, {});
    motor.xAoSinal(7, DadosSinal{"pronto", "", "", ""});
    motor.xAoSinal(7, DadosSinal{"retransmitir", "", "", ""});
    ASSERT_TRUE(xlEsperar([&] { return std::abs(xnUltimoCinza(copia(), 5, 10, 10) - 0x20) <= 3; }));
    xConferirMudancaEscondida(*estado, relogio, copia,
                              [&] { ASSERT_TRUE(xlPintarRaizX11(nome, 0x909090)); }, 0x90);
  }
}

}  // namespace
}  // namespace vantor::testes
