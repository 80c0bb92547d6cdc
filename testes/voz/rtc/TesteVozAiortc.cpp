// The voice engine against an independent attendant (aiortc) over the real
// WebRTC adaptor and a private PulseAudio: a tone played into our
// microphone reaches the attendant, the attendant's tone reaches our
// speaker, a new connection carries a new SSRC, an attendant that vanishes
// is noticed and the voice machine's new offer reaches a new one, the
// attendant's hang-up ends the call with its texts, hanging up logs the
// call's figures, neither side's hang-up leaves an error in the log, and
// many calls leave no thread behind.

#include <dirent.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <mutex>

#include "midia/rtc/ConexaoRtcGst.h"
#include "testes/midia/rtc/ParAiortc.h"
#include "testes/voz/TesteComMotorVoz.h"
#include "testes/voz/pulse/ServidorPulseTeste.h"
#include "voz/MaquinaVoz.h"
#include "voz/MotorVozRtc.h"

namespace vantor {
namespace {

using json = nlohmann::json;
using testes::xlEsperar;

int xnThreads() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
    closedir(d);
  }
  return n;
}

std::string xaSsrc(const std::string& sdp) {
  const auto i = sdp.find("a=ssrc:");
  return i == std::string::npos ? "" : sdp.substr(i + 7, sdp.find(' ', i) - i - 7);
}

class VozAiortc : public testes::TesteComMotorVoz {
 protected:
  void SetUp() override {
    TesteComMotorVoz::SetUp();
    ASSERT_TRUE(servidor.xlPronto()) << servidor.erro;
  }

  void xCriarMotor() {
    MotorVoz::Eventos e;
    e.aoSinalVoz = [this](std::int64_t, const DadosVoz& d) {
      std::lock_guard<std::mutex> trava(mutex);
      if (d.tipo == "oferta") ofertas.push_back(d.sdp);
      if (d.tipo == "candidato" && par) {
        par->xEnviar({{"cmd", "candidato"}, {"candidato", d.candidato}, {"mid", d.mid}});
      }
    };
    e.aoConexaoAudio = [this](std::int64_t, bool conectado) {
      std::lock_guard<std::mutex> trava(mutex);
      (conectado ? subidas : quedas)++;
      relatosConexao.push_back(conectado);
    };
    // A real peer: the engine and its connections on the system's clock.
    AmbienteMotorVoz ambiente(xoRelogioSistema());
    ambiente.fabrica = xoFabricaRtcGst(xoRelogioSistema());
    ambiente.dispositivos = xoDispositivosAudioPulse();
    ambiente.enderecosLocais = {"127.0.0.1"};
    // The plain microphone: the echo canceller would take the test tone for echo.
    motor = xoMotorVozRtc(std::move(ambiente), std::move(e), {true, false, 32});
    ASSERT_NE(motor, nullptr);
  }
  std::size_t xnOfertas() {
    std::lock_guard<std::mutex> trava(mutex);
    return ofertas.size();
  }
  int xnSubidas() {
    std::lock_guard<std::mutex> trava(mutex);
    return subidas;
  }
  // An aiortc attendant (a new one, or `atendente` when given) answers offer
  // number `oferta`; true once the audio is up.
  bool xlConectarAtendente(std::int64_t chamadoId, std::size_t oferta,
                           std::unique_ptr<testes::ParAiortc> atendente = nullptr) {
    if (!xlEsperar([&] { return xnOfertas() >= oferta; }, 20000)) return false;
    if (!atendente) atendente = std::make_unique<testes::ParAiortc>();
    if (!atendente->xlAtivo()) return false;
    const int antes = xnSubidas();
    std::string sdp;
    {
      std::lock_guard<std::mutex> trava(mutex);
      sdp = ofertas[oferta - 1];
      par = std::move(atendente);
    }
    par->xEnviar({{"cmd", "oferta"}, {"sdp", sdp}});
    const json resposta = par->xoAguardarEvento("resposta", 90000);
    if (resposta.is_null()) return false;
    DadosVoz dados;
    dados.tipo = "resposta";
    dados.sdp = resposta["sdp"].get<std::string>();
    motor->xAoSinal(chamadoId, dados);
    return xlEsperar([&] { return xnSubidas() > antes; }, 30000);
  }
  // The attendant leaves the test: later candidates go nowhere.
  std::unique_ptr<testes::ParAiortc> xoTirarAtendente() {
    std::lock_guard<std::mutex> trava(mutex);
    return std::move(par);
  }
  // The main frequency of what the attendant receives; 0 when nothing came in time.
  double xdFrequenciaNoAtendente(double esperada) {
    double hz = 0;
    xlEsperar(
        [&] {
          par->xEnviar({{"cmd", "frequencia"}});
          const json r = par->xoAguardarEvento("frequencia", 5000);
          hz = r.is_null() ? 0 : r["hz"].get<double>();
          return std::fabs(hz - esperada) < 15;
        },
        20000);
    return hz;
  }

  // The voice machine as the main window runs it: the engine's reports go
  // in, its clock runs, and what it asks of the engine is done.
  static std::int64_t xnAgora() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  void xAplicar(const AcaoVoz& acao) {
    if (!acao.linhaLog.empty()) linhasMaquina.push_back(acao.linhaLog);
    if (!acao.textoStatus.empty()) statusMaquina = acao.textoStatus;
    if (acao.encerrarMotor) motor->xEncerrarChamada();
    if (acao.iniciarMotor) motor->xIniciarChamada(acao.chamadoId, {});
    if (acao.refazerConexao) motor->xRefazerConexao();
  }
  // Call `id` with Ana, answered.
  void xComecarChamada(std::int64_t id) {
    maquina.chamadoId = id;
    maquina.nomeAtendente = "Ana";
    xAplicar(maquina.xoComecarChamada(xnAgora()));
  }
  bool xlBombear(const std::function<bool()>& condicao, std::chrono::milliseconds limite) {
    return xlEsperar(
        [&] {
          std::vector<bool> relatos;
          {
            std::lock_guard<std::mutex> trava(mutex);
            relatos.swap(relatosConexao);
          }
          for (bool conectado : relatos) xAplicar(maquina.xoAoConexao(conectado, xnAgora()));
          xAplicar(maquina.xoAoTique(xnAgora()));
          return condicao();
        },
        static_cast<int>(limite.count()));
  }
  bool xlMaquinaDisse(const std::string& inicio) const {
    for (const std::string& linha : linhasMaquina)
      if (linha.rfind(inicio, 0) == 0) return true;
    return false;
  }

  ServidorPulseTeste servidor;
  std::mutex mutex;
  std::vector<std::string> ofertas;
  int subidas = 0;
  int quedas = 0;
  std::vector<bool> relatosConexao;
  std::unique_ptr<testes::ParAiortc> par;
  MaquinaVoz maquina;
  std::vector<std::string> linhasMaquina;
  std::string statusMaquina;
};

TEST_F(VozAiortc, TonsNosDoisSentidosNovaConexaoEDesligar) {
  GeradorPulse boca("boca", [](uint64_t n) {
    return 0.3f * static_cast<float>(std::sin(2 * M_PI * 440.0 * static_cast<double>(n) / 48000.0));
  });
  GravadorPulse ouvido("saida.monitor");
  xCriarMotor();
  motor->xIniciarChamada(1, {});
  ASSERT_TRUE(xlConectarAtendente(1, 1));

  // Our microphone's 440 Hz at the attendant; the attendant's 660 Hz on our speaker.
  EXPECT_NEAR(xdFrequenciaNoAtendente(440), 440, 15);
  par->xEnviar({{"cmd", "tom"}, {"frequencia", 660}});
  double hz = 0;
  EXPECT_TRUE(xlEsperar(
      [&] {
        const std::vector<float> v = ouvido.xoAmostras();
        if (v.size() < 48000) return false;
        hz = xdFrequencia(v, v.size() - 24000, v.size());
        if (std::fabs(hz - 660) < 15 && xdRms(v, v.size() - 24000, v.size()) > 0.01) return true;
        ouvido.xLimpar();
        return false;
      },
      20000))
      << hz;

  // A new connection (what the voice machine asks after a drop): new offer, new SSRC,
  // audio again through a new attendant.
  std::unique_ptr<testes::ParAiortc> antigo;
  {
    std::lock_guard<std::mutex> trava(mutex);
    antigo = std::move(par);
  }
  motor->xRefazerConexao();
  ASSERT_TRUE(xlConectarAtendente(1, 2));
  EXPECT_NE(xaSsrc(ofertas[0]), xaSsrc(ofertas[1]));
  EXPECT_FALSE(xaSsrc(ofertas[1]).empty());
  EXPECT_NEAR(xdFrequenciaNoAtendente(440), 440, 15);

  // We hang up: our "desligar" reaches her and she closes her side, here
  // before our engine has begun to close ours (the WebSocket may well be
  // quicker than the engine's queue).
  par->xEnviar({{"cmd", "fechar"}});
  EXPECT_FALSE(par->xoAguardar(
                      [](const json& ev) {
                        return ev.value("ev", "") == "estado" && ev.value("estado", "") == "closed";
                      },
                      20000)
                   .is_null());
  motor->xEncerrarChamada();
  ASSERT_TRUE(xlEsperar(
      [&] { return xaLog().find("voz: áudio fechado (chamado 1): ") != std::string::npos; },
      10000));
  const std::string log = xaLog();
  EXPECT_EQ(log.find("[erro]"), std::string::npos) << log;
  const auto i = log.find("voz: áudio fechado (chamado 1): ");
  long enviados = 0, recebidos = 0;
  ASSERT_EQ(std::sscanf(log.c_str() + i,
                        "voz: áudio fechado (chamado 1): %ld pacotes enviados, %ld recebidos",
                        &enviados, &recebidos),
            2)
      << log.substr(i, 200);
  // Packets of both connections are counted; a busy machine sends and
  // receives fewer in the test's short calls, so only the figures' presence
  // and sense are checked here.
  EXPECT_GT(enviados, 10);
  EXPECT_GT(recebidos, 10);
  EXPECT_NE(log.find("voz: conexão de áudio estabelecida (direto)"), std::string::npos);
}

TEST_F(VozAiortc, AtendenteQueSomeLevaANovaOfertaComOutroSsrc) {
  GeradorPulse boca("boca", [](uint64_t n) {
    return 0.3f * static_cast<float>(std::sin(2 * M_PI * 440.0 * static_cast<double>(n) / 48000.0));
  });
  // The attendant that takes over, started now: Python starts slowly on a busy machine.
  auto segunda = std::make_unique<testes::ParAiortc>();
  xCriarMotor();
  xComecarChamada(1);
  ASSERT_TRUE(xlConectarAtendente(1, 1));
  ASSERT_TRUE(xlBombear([&] { return maquina.conectado; }, std::chrono::seconds(10)));
  EXPECT_NEAR(xdFrequenciaNoAtendente(440), 440, 15);

  // She vanishes: the keepalive checks go unanswered, the connection is
  // reported down and the machine asks for a new offer 3 s later. libnice
  // gives up 50 s after the last answer, a time it does not let us shorten.
  xoTirarAtendente()->xMatar();
  ASSERT_TRUE(xlBombear([&] { return xnOfertas() >= 2; }, std::chrono::seconds(120)));
  const std::string log = xaLog();
  EXPECT_TRUE(log.find("voz: conexão de áudio falhou") != std::string::npos ||
              log.find("voz: conexão de áudio interrompida") != std::string::npos)
      << log;
  EXPECT_TRUE(xlMaquinaDisse("chamada de voz: conexão de áudio caiu; nova oferta em 3 s"));
  EXPECT_TRUE(xlMaquinaDisse("chamada de voz: nova oferta (1/3)"));
  EXPECT_EQ(maquina.estado, EstadoVoz::VozEmChamada);

  // The new offer has its own SSRC and brings the audio back through another attendant.
  ASSERT_TRUE(xlConectarAtendente(1, 2, std::move(segunda)));
  {
    std::lock_guard<std::mutex> trava(mutex);
    EXPECT_FALSE(xaSsrc(ofertas[1]).empty());
    EXPECT_NE(xaSsrc(ofertas[0]), xaSsrc(ofertas[1]));
  }
  EXPECT_NEAR(xdFrequenciaNoAtendente(440), 440, 15);
  EXPECT_TRUE(xlBombear([&] { return maquina.conectado; }, std::chrono::seconds(10)));
  EXPECT_TRUE(xlMaquinaDisse("chamada de voz: áudio reconectado"));
  EXPECT_EQ(xnOfertas(), 2u);
}

TEST_F(VozAiortc, AtendenteDesligaEncerraAChamadaComSeusTextos) {
  xCriarMotor();
  xComecarChamada(1);
  ASSERT_TRUE(xlConectarAtendente(1, 1));
  ASSERT_TRUE(xlBombear([&] { return maquina.conectado; }, std::chrono::seconds(10)));

  // Her "desligar" comes through the server, and she closes her side.
  DadosVoz desligar;
  desligar.tipo = "desligar";
  xAplicar(maquina.xoAoSinal(1, "Ana", desligar, xnAgora()));
  par->xEnviar({{"cmd", "fechar"}});

  EXPECT_EQ(maquina.estado, EstadoVoz::VozLivre);
  EXPECT_EQ(statusMaquina.rfind("Ana encerrou a chamada de voz (", 0), 0u) << statusMaquina;
  EXPECT_TRUE(xlMaquinaDisse("chamada de voz com Ana encerrada (a atendente desligou), duração "));
  ASSERT_TRUE(xlNoLog("voz: áudio fechado (chamado 1): "));
  EXPECT_FALSE(par->xoAguardar(
                      [](const json& ev) {
                        return ev.value("ev", "") == "estado" && ev.value("estado", "") == "closed";
                      },
                      20000)
                   .is_null());
  // Her close reaches nothing of ours: no report, no new offer, the machine stays free.
  xlBombear([] { return false; }, std::chrono::seconds(3));
  EXPECT_EQ(xnOfertas(), 1u);
  EXPECT_FALSE(xlMaquinaDisse("chamada de voz: conexão de áudio caiu"));
  const std::string log = xaLog();
  const std::string depois = log.substr(log.find("voz: áudio fechado (chamado 1): "));
  EXPECT_EQ(depois.find("voz: conexão de áudio "), std::string::npos) << depois;
  EXPECT_EQ(log.find("[erro]"), std::string::npos) << log;
  EXPECT_EQ(maquina.estado, EstadoVoz::VozLivre);
}

TEST_F(VozAiortc, VinteChamadasNaoDeixamThreads) {
  xCriarMotor();
  // One call first, so that the libraries' own lasting threads exist.
  motor->xIniciarChamada(1, {});
  ASSERT_TRUE(xlEsperar([&] { return xnOfertas() >= 1; }, 20000));
  motor->xEncerrarChamada();
  ASSERT_TRUE(xlEsperar([&] { return xaLog().find("(chamado 1)") != std::string::npos; }, 10000));
  const int antes = xnThreads();
  for (int i = 2; i <= 21; ++i) {
    motor->xIniciarChamada(i, {});
    ASSERT_TRUE(xlEsperar([&] { return xnOfertas() >= static_cast<std::size_t>(i); }, 20000)) << i;
    motor->xEncerrarChamada();
  }
  const std::string ultima = "voz: áudio fechado (chamado 21)";
  ASSERT_TRUE(xlEsperar([&] { return xaLog().find(ultima) != std::string::npos; }, 20000));
  EXPECT_TRUE(xlEsperar([&] { return xnThreads() <= antes + 2; }, 10000))
      << antes << " -> " << xnThreads();
}

}  // namespace
}  // namespace vantor
