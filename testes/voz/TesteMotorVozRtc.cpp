// The voice engine over a WebRTC double: which call a request serves, the
// generation that silences an old connection's callbacks, the signals and
// states reported, the audio packets and their timestamps, the close and
// its statistics line, and the final shut-down.

#include "voz/MotorVozRtc.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "base/Log.h"
#include "midia/ControleCamera.h"
#include "testes/comum/RelogioTeste.h"
#include "testes/midia/ConexaoRtcFalsa.h"
#include "testes/voz/CamerasFalsas.h"
#include "testes/voz/DispositivosAudioFalsos.h"
#include "testes/voz/TesteComMotorVoz.h"

namespace vantor {
namespace {

using testes::ConexaoFalsa;
using testes::FabricaFalsa;
using testes::xlEsperar;

DadosVoz xoCandidato(const std::string& linha) {
  DadosVoz d;
  d.tipo = "candidato";
  d.candidato = linha;
  d.mid = "voz";
  return d;
}

DadosVoz xoResposta(const std::string& sdp) {
  DadosVoz d;
  d.tipo = "resposta";
  d.sdp = sdp;
  return d;
}

// What the engine reported, as short texts in order.
struct Relatos {
  std::mutex mutex;
  std::vector<std::string> linhas;
  void xAnotar(const std::string& s) {
    std::lock_guard<std::mutex> trava(mutex);
    linhas.push_back(s);
  }
  std::vector<std::string> xoLinhas() {
    std::lock_guard<std::mutex> trava(mutex);
    return linhas;
  }
  bool xlTem(const std::string& s) {
    for (const auto& l : xoLinhas())
      if (l == s) return true;
    return false;
  }
  int xnQuantas(const std::string& s) {
    int n = 0;
    for (const auto& l : xoLinhas()) n += l == s;
    return n;
  }
};

class MotorVozTeste : public testes::TesteComMotorVoz {
 protected:
  // Spaces the key-frame requests of the attendant's camera: none here.
  testes::RelogioTeste relogio;
  void xCriar(MotorVoz::Opcoes opcoes = {false, true, 32},
              std::shared_ptr<DispositivosAudio> dispositivos = nullptr,
              std::shared_ptr<Cameras> cameras = nullptr) {
    MotorVoz::Eventos e;
    auto r = relatos;
    e.aoSinalVoz = [r](std::int64_t id, const DadosVoz& d) {
      r->xAnotar("sinal " + std::to_string(id) + " " + d.tipo + " " + d.candidato + d.mid);
    };
    e.aoConexaoAudio = [r](std::int64_t id, bool c) {
      r->xAnotar("conexao " + std::to_string(id) + (c ? " sim" : " nao"));
    };
    e.aoSemMicrofone = [r](std::int64_t id) { r->xAnotar("sem microfone " + std::to_string(id)); };
    e.aoCameraAtendente = [r](std::int64_t id, bool l, std::int32_t, std::int32_t) {
      r->xAnotar("camera atendente " + std::to_string(id) + (l ? " sim" : " nao"));
    };
    e.aoCameraPropria = [r](std::int64_t id, bool l, const std::string& erro) {
      r->xAnotar("camera propria " + std::to_string(id) + (l ? " sim " : " nao ") + erro);
    };
    AmbienteMotorVoz ambiente(relogio);
    ambiente.fabrica = fabrica;
    ambiente.enderecosLocais = {"127.0.0.1"};
    ambiente.cameras = std::move(cameras);
    ambiente.dispositivos = std::move(dispositivos);
    motor = xoMotorVozRtc(std::move(ambiente), std::move(e), opcoes);
    ASSERT_NE(motor, nullptr);
  }
  // The n-th connection (1-based) once the engine made it and started it.
  std::shared_ptr<ConexaoFalsa> xoConexao(std::size_t n) {
    std::shared_ptr<ConexaoFalsa> c;
    xlEsperar([&] {
      std::lock_guard<std::mutex> trava(fabrica->mutex);
      if (fabrica->criadas.size() < n) return false;
      c = fabrica->criadas[n - 1];
      return c->iniciada;
    });
    return c;
  }
  std::size_t xnConexoes() {
    std::lock_guard<std::mutex> trava(fabrica->mutex);
    return fabrica->criadas.size();
  }
  std::shared_ptr<FabricaFalsa> fabrica = std::make_shared<FabricaFalsa>();
  std::shared_ptr<Relatos> relatos = std::make_shared<Relatos>();
};

TEST_F(MotorVozTeste, SoOUltimoInicioValeEChamadoInvalidoNadaFaz) {
  // The worker is held inside call 6's connection build, so that the
  // requests below queue up behind it whatever the machine's speed.
  std::promise<void> dentro, solta;
  auto soltou = solta.get_future().share();
  fabrica->aoCriar = [&dentro, soltou, primeira = true]() mutable {
    if (!primeira) return;
    primeira = false;
    dentro.set_value();
    soltou.wait();
  };
  xCriar();
  EXPECT_EQ(fabrica->logIniciado, 1);
  motor->xIniciarChamada(6, {});
  ASSERT_EQ(dentro.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  motor->xIniciarChamada(0, {});
  motor->xIniciarChamada(-5, {});
  motor->xIniciarChamada(7, {});
  motor->xIniciarChamada(8, {ServidorIce{{"stun:127.0.0.1:3478"}, "", ""}});
  solta.set_value();
  auto c = xoConexao(2);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->opcoes.configuracao.servidoresIce.size(), 1u);
  EXPECT_EQ(c->opcoes.enderecosLocais, std::vector<std::string>{"127.0.0.1"});
  EXPECT_TRUE(xlNoLog("voz: oferta enviada ("));
  // Call 6's connection closed, then one for call 8: with the audio track (mid "voz", odd
  // SSRC) and the "camera" channel.
  EXPECT_TRUE(xlNoLog("voz: áudio fechado (chamado 6)"));
  EXPECT_EQ(xnConexoes(), 2u);
  ASSERT_NE(c->faixa, nullptr);
  EXPECT_EQ(c->faixa->opcoes.mid, "voz");
  EXPECT_EQ(c->faixa->opcoes.ssrc & 1u, 1u);
  EXPECT_EQ(c->faixa->opcoes.tipoCarga, 111);
  EXPECT_NE(c->xoCanal("camera"), nullptr);
  c->xOferta("v=0\r\n");
  c->xCandidato("candidate:1 1 udp 2122260223 127.0.0.1 50000 typ host", "voz");
  EXPECT_EQ(relatos->xoLinhas(),
            (std::vector<std::string>{
                "camera atendente 6 nao", "sinal 8 oferta ",
                "sinal 8 candidato candidate:1 1 udp 2122260223 127.0.0.1 50000 typ hostvoz"}));
  // Call 7 opened nothing, so nothing of it was closed or logged.
  EXPECT_EQ(xaLog().find("chamado 7"), std::string::npos);
}

TEST_F(MotorVozTeste, EstadosDaConexaoERota) {
  xCriar();
  motor->xIniciarChamada(5, {});
  auto c = xoConexao(1);
  ASSERT_NE(c, nullptr);
  const std::pair<std::optional<bool>, const char*> rotas[] = {
      {false, "voz: conexão de áudio estabelecida (direto)"},
      {true, "voz: conexão de áudio estabelecida (via retransmissão (TURN))"},
      {std::nullopt, "voz: conexão de áudio estabelecida (?)"},
  };
  for (const auto& [rota, linha] : rotas) {
    c->rota = rota;
    c->xEstado(EstadoRtc::conectada);
    EXPECT_TRUE(xlNoLog(linha)) << linha;
  }
  c->xEstado(EstadoRtc::conectando);  // nothing
  c->xEstado(EstadoRtc::desconectada);
  c->xEstado(EstadoRtc::falhou);
  c->xEstado(EstadoRtc::fechada);
  EXPECT_TRUE(xlNoLog("voz: conexão de áudio interrompida"));
  EXPECT_TRUE(xlNoLog("voz: conexão de áudio falhou"));
  EXPECT_TRUE(xlNoLog("voz: conexão de áudio fechada pela atendente"));
  EXPECT_EQ(relatos->xnQuantas("conexao 5 sim"), 3);
  EXPECT_EQ(relatos->xnQuantas("conexao 5 nao"), 3);
}

TEST_F(MotorVozTeste, NovaConexaoCalaAAntigaETemOutroSsrc) {
  xCriar();
  motor->xIniciarChamada(9, {});
  auto antiga = xoConexao(1);
  ASSERT_NE(antiga, nullptr);
  motor->xRefazerConexao();
  auto nova = xoConexao(2);
  ASSERT_NE(nova, nullptr);
  EXPECT_TRUE(antiga->fechada);
  EXPECT_NE(antiga->faixa->opcoes.ssrc, nova->faixa->opcoes.ssrc);
  EXPECT_TRUE(relatos->xlTem("camera atendente 9 nao"));  // the old channel's close

  // The old connection's late callbacks send nothing (the double lets them through).
  antiga->xOferta("v=0 velha\r\n");
  antiga->xCandidato("candidate:9 1 udp 1 127.0.0.1 1 typ host", "voz");
  antiga->xEstado(EstadoRtc::falhou);
  nova->xOferta("v=0\r\n");
  EXPECT_EQ(relatos->xoLinhas(),
            (std::vector<std::string>{"camera atendente 9 nao", "sinal 9 oferta "}));
}

TEST_F(MotorVozTeste, SinaisDaAtendente) {
  xCriar();
  motor->xIniciarChamada(4, {});
  auto c = xoConexao(1);
  ASSERT_NE(c, nullptr);
  // Candidates: UDP ones go to the connection; TCP and empty ones are dropped silently;
  // one the library refuses is logged and the connection stays.
  motor->xAoSinal(4, xoCandidato("candidate:2 1 tcp 1 127.0.0.1 9 typ host tcptype active"));
  motor->xAoSinal(4, xoCandidato(""));
  motor->xAoSinal(4, xoCandidato("a=candidate:3 1 udp 1 127.0.0.1 9 typ host"));
  motor->xAoSinal(3, xoCandidato("candidate:4 1 udp 1 127.0.0.1 9 typ host"));  // another call
  motor->xAoSinal(4, xoResposta("v=0\r\n"));
  motor->xAoSinal(4, xoCandidato("candidate:5 1 udp 1 127.0.0.1 9 typ host"));
  ASSERT_TRUE(xlEsperar([&] { return c->candidatos.size() == 2; }));
  EXPECT_EQ(c->candidatos[1].first, "candidate:5 1 udp 1 127.0.0.1 9 typ host");
  EXPECT_EQ(c->resposta, "v=0\r\n");
  EXPECT_FALSE(c->fechada);

  // A malformed answer closes the connection and reports the audio down.
  motor->xAoSinal(4, xoResposta("lixo"));
  EXPECT_TRUE(xlNoLog("voz: resposta recusada: SDP ilegível"));
  EXPECT_TRUE(xlEsperar([&] { return relatos->xlTem("conexao 4 nao"); }));
  EXPECT_TRUE(c->fechada);
  // An answer with no connection left is ignored.
  motor->xAoSinal(4, xoResposta("v=0\r\n"));
  motor->xFinalizar();
  EXPECT_EQ(relatos->xnQuantas("conexao 4 nao"), 1);
}

TEST_F(MotorVozTeste, FalhaAoCriarAConexao) {
  fabrica->falharCriacao = true;
  xCriar();
  motor->xIniciarChamada(6, {});
  EXPECT_TRUE(xlNoLog("voz: não foi possível criar a conexão de áudio: criação recusada"));
  EXPECT_TRUE(xlEsperar([&] { return relatos->xlTem("conexao 6 nao"); }));
}

TEST_F(MotorVozTeste, PacotesDeAudioComTimestampsDe960) {
  xCriar();
  motor->xIniciarChamada(2, {});
  auto c = xoConexao(1);
  ASSERT_NE(c, nullptr);
  // Blocks before the track opens are neither encoded nor counted.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(motor->xoEstatistica().enviados, 0u);
  c->xEstado(EstadoRtc::conectada);
  ASSERT_TRUE(xlEsperar([&] { return motor->xoEstatistica().enviados >= 5; }));
  {
    std::lock_guard<std::mutex> trava(c->faixa->mutex);
    const auto& enviados = c->faixa->enviados;
    for (std::size_t i = 0; i < enviados.size(); ++i) {
      EXPECT_EQ(enviados[i].timestamp, 1000u + 960u * i) << i;
      EXPECT_FALSE(enviados[i].opus.empty());
    }
  }
  // A new connection starts from its own start timestamp with a reset encoder.
  motor->xRefazerConexao();
  auto nova = xoConexao(2);
  ASSERT_NE(nova, nullptr);
  nova->xEstado(EstadoRtc::conectada);
  ASSERT_TRUE(xlEsperar([&] {
    std::lock_guard<std::mutex> trava(nova->faixa->mutex);
    return nova->faixa->enviados.size() >= 2;
  }));
  {
    std::lock_guard<std::mutex> trava(nova->faixa->mutex);
    EXPECT_EQ(nova->faixa->enviados[0].timestamp, 1000u);
    EXPECT_EQ(nova->faixa->enviados[1].timestamp, 1960u);
  }
  motor->xEncerrarChamada();
  EXPECT_TRUE(xlNoLog("voz: áudio fechado (chamado 2): "));
  EXPECT_TRUE(xlNoLog(" recebidos, 0 perdidos (0.0%), FEC 0, PLC 0"));
}

TEST_F(MotorVozTeste, SemMicrofoneAvisaUmaVezPorChamada) {
  auto dispositivos = std::make_shared<DispositivosAudioFalsos>();
  dispositivos->e->abreComEco = false;
  dispositivos->e->abreSemEco = false;
  dispositivos->e->abreAltoFalante = false;
  xCriar({true, true, 32}, dispositivos);
  motor->xIniciarChamada(11, {});
  ASSERT_TRUE(xlEsperar([&] { return relatos->xlTem("sem microfone 11"); }));
  motor->xEncerrarChamada();
  motor->xIniciarChamada(12, {});
  ASSERT_TRUE(xlEsperar([&] { return relatos->xlTem("sem microfone 12"); }));
  motor->xFinalizar();
  EXPECT_EQ(relatos->xnQuantas("sem microfone 11"), 1);
  EXPECT_EQ(relatos->xnQuantas("sem microfone 12"), 1);
  EXPECT_TRUE(xlNoLog("voz: sem microfone utilizável ("));
}

TEST_F(MotorVozTeste, EncerrarENovoInicioAntesDoFechamento) {
  xCriar();
  // During call 20, an end then a start of 21: 21's start closes 20.
  motor->xIniciarChamada(20, {});
  auto c20 = xoConexao(1);
  ASSERT_NE(c20, nullptr);
  motor->xEncerrarChamada();
  motor->xIniciarChamada(21, {});
  auto c21 = xoConexao(2);
  ASSERT_NE(c21, nullptr);
  EXPECT_TRUE(c20->fechada);
  EXPECT_TRUE(xlNoLog("voz: áudio fechado (chamado 20)"));
  EXPECT_EQ(xnConexoes(), 2u);
}

TEST_F(MotorVozTeste, MudoTaxaEFinalizacao) {
  xCriar({false, false, 4});
  EXPECT_NE(motor->xaDescricao().find(", 8 kbps, 20 ms, FEC), microfone pelo processamento de voz "
                                      "WebRTC (desligado) ou PulseAudio"),
            std::string::npos)
      << motor->xaDescricao();
  motor.reset();
  xCriar({false, true, 500});
  EXPECT_NE(motor->xaDescricao().find(", 128 kbps,"), std::string::npos);

  motor->xDefinirMudo(true);
  motor->xDefinirMudo(true);
  motor->xIniciarChamada(3, {});
  auto c = xoConexao(1);
  ASSERT_NE(c, nullptr);
  motor->xFinalizar();
  EXPECT_TRUE(c->fechada);
  EXPECT_NE(xaLog().find("voz: áudio fechado (chamado 3)"), std::string::npos);
  // After the shut-down only the mute still changes.
  motor->xIniciarChamada(4, {});
  motor->xRefazerConexao();
  motor->xEncerrarChamada();
  motor->xDefinirMudo(false);
  motor->xFinalizar();
  EXPECT_EQ(xnConexoes(), 1u);
  const std::string log = xaLog();
  EXPECT_EQ(log.find("voz: mudo ligado"), log.rfind("voz: mudo ligado"));
  EXPECT_NE(log.find("voz: mudo desligado"), std::string::npos);
}

// A camera of 320 x 240 that delivers a frame every 20 ms, each one new.
std::shared_ptr<CamerasFalsas> xoCameraSimples() {
  auto cameras = std::make_shared<CamerasFalsas>();
  cameras->e->xTamanhoUnico(320, 240);
  cameras->e->intervalo = std::chrono::milliseconds(20);
  cameras->e->gerarQuadro = [n = 0](std::vector<uint8_t>& quadro) mutable {
    quadro.assign(320 * 240 * 4, static_cast<uint8_t>(++n));
  };
  return cameras;
}

TEST_F(MotorVozTeste, CameraDoClienteLigaEDesligaPeloCanal) {
  xCriar({false, true, 32}, nullptr, xoCameraSimples());
  EXPECT_TRUE(motor->xlTemCamera());
  motor->xLigarCamera(true);  // no call
  ASSERT_TRUE(xlEsperar([&] { return relatos->xlTem("camera propria 0 nao sem chamada de voz"); }));

  motor->xIniciarChamada(5, {});
  auto c = xoConexao(1);
  ASSERT_NE(c, nullptr);
  motor->xLigarCamera(true);  // the channel is not open yet
  ASSERT_TRUE(xlEsperar([&] {
    return relatos->xlTem(
        "camera propria 5 nao a conexão de vídeo ainda não está pronta; tente de novo em alguns "
        "segundos");
  }));

  auto canal = c->xoCanal("camera");
  canal->xAbrir();
  motor->xLigarCamera(true);
  motor->xLigarCamera(true);  // already on: no second report
  ASSERT_TRUE(xlEsperar([&] { return canal->xoEnviadas().size() >= 3; }));
  EXPECT_EQ(canal->xoEnviadas()[0], std::make_pair(xaMsgCamera(true, 320, 240), false));
  EXPECT_TRUE(canal->xoEnviadas()[1].second);
  EXPECT_TRUE(xlNoLog("câmera do cliente ligada (Câmera de teste)"));

  // The attendant's camera over the same channel, and its end with the call.
  canal->xReceber(xaMsgCamera(true, 640, 360), false);
  motor->xLigarCamera(false);
  motor->xLigarCamera(false);  // already off: nothing
  motor->xEncerrarChamada();
  motor->xFinalizar();
  EXPECT_EQ(relatos->xnQuantas("camera propria 5 sim "), 1);
  EXPECT_EQ(relatos->xnQuantas("camera propria 5 nao "), 1);
  EXPECT_TRUE(relatos->xlTem("camera atendente 5 sim"));
  EXPECT_EQ(relatos->xoLinhas().back(), "camera atendente 5 nao");
  bool desligou = false;
  for (const auto& [texto, binario] : canal->xoEnviadas())
    desligou = desligou || texto == xaMsgCamera(false, 0, 0);
  EXPECT_TRUE(desligou);
}

}  // namespace
}  // namespace vantor
