// The voice engine against an independent attendant (aiortc) over the real
// WebRTC adaptor and a private PulseAudio: a tone played into our
// microphone reaches the attendant, the attendant's tone reaches our
// speaker, a new connection carries a new SSRC, hanging up logs the call's
// figures, and many calls leave no thread behind.

#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "base/Log.h"
#include "tela/rtc/ConexaoRtcGst.h"
#include "testes/tela/rtc/ParAiortc.h"
#include "testes/voz/pulse/ServidorPulseTeste.h"
#include "voz/MotorVozRtc.h"

namespace vantor {
namespace {

using json = nlohmann::json;

bool xlAte(const std::function<bool()>& condicao, std::chrono::milliseconds limite) {
  const auto fim = std::chrono::steady_clock::now() + limite;
  while (!condicao()) {
    if (std::chrono::steady_clock::now() > fim) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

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

class VozAiortc : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(servidor.xlPronto()) << servidor.erro;
    const char* base = std::getenv("SUPORTE_AMBIENTE_TESTES");
    std::string modelo = std::string(base != nullptr && *base ? base : "/tmp") + "/vozrtc-XXXXXX";
    ASSERT_NE(mkdtemp(modelo.data()), nullptr);
    pasta = modelo;
    xIniciarLog(pasta / "suporte.log");
  }
  void TearDown() override {
    motor.reset();
    xIniciarLog({});
    std::error_code erro;
    std::filesystem::remove_all(pasta, erro);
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
    };
    AmbienteMotorVoz ambiente;
    ambiente.fabrica = xoFabricaRtcGst();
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
  // A new aiortc attendant answers the latest offer; true once the audio is up.
  bool xlConectarAtendente(std::int64_t chamadoId, std::size_t oferta) {
    if (!xlAte([&] { return xnOfertas() >= oferta; }, std::chrono::seconds(20))) return false;
    const int antes = xnSubidas();
    std::string sdp;
    {
      std::lock_guard<std::mutex> trava(mutex);
      sdp = ofertas[oferta - 1];
      par = std::make_unique<testes::ParAiortc>();
    }
    if (!par->xlAtivo()) return false;
    par->xEnviar({{"cmd", "oferta"}, {"sdp", sdp}});
    const json resposta = par->xoAguardarEvento("resposta", 90000);
    if (resposta.is_null()) return false;
    DadosVoz dados;
    dados.tipo = "resposta";
    dados.sdp = resposta["sdp"].get<std::string>();
    motor->xAoSinal(chamadoId, dados);
    return xlAte([&] { return xnSubidas() > antes; }, std::chrono::seconds(30));
  }
  // The main frequency of what the attendant receives; 0 when nothing came in time.
  double xdFrequenciaNoAtendente(double esperada) {
    double hz = 0;
    xlAte(
        [&] {
          par->xEnviar({{"cmd", "frequencia"}});
          const json r = par->xoAguardarEvento("frequencia", 5000);
          hz = r.is_null() ? 0 : r["hz"].get<double>();
          return std::fabs(hz - esperada) < 15;
        },
        std::chrono::seconds(20));
    return hz;
  }
  std::string xaLog() const {
    std::ifstream arquivo(pasta / "suporte.log");
    std::stringstream s;
    s << arquivo.rdbuf();
    return s.str();
  }

  ServidorPulseTeste servidor;
  std::filesystem::path pasta;
  std::mutex mutex;
  std::vector<std::string> ofertas;
  int subidas = 0;
  int quedas = 0;
  std::unique_ptr<testes::ParAiortc> par;
  std::unique_ptr<MotorVoz> motor;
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
  EXPECT_TRUE(xlAte(
      [&] {
        const std::vector<float> v = ouvido.xoAmostras();
        if (v.size() < 48000) return false;
        hz = xdFrequencia(v, v.size() - 24000, v.size());
        if (std::fabs(hz - 660) < 15 && xdRms(v, v.size() - 24000, v.size()) > 0.01) return true;
        ouvido.xLimpar();
        return false;
      },
      std::chrono::seconds(20)))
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

  motor->xEncerrarChamada();
  ASSERT_TRUE(
      xlAte([&] { return xaLog().find("voz: áudio fechado (chamado 1): ") != std::string::npos; },
            std::chrono::seconds(10)));
  const std::string log = xaLog();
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

TEST_F(VozAiortc, VinteChamadasNaoDeixamThreads) {
  xCriarMotor();
  // One call first, so that the libraries' own lasting threads exist.
  motor->xIniciarChamada(1, {});
  ASSERT_TRUE(xlAte([&] { return xnOfertas() >= 1; }, std::chrono::seconds(20)));
  motor->xEncerrarChamada();
  ASSERT_TRUE(xlAte([&] { return xaLog().find("(chamado 1)") != std::string::npos; },
                    std::chrono::seconds(10)));
  const int antes = xnThreads();
  for (int i = 2; i <= 21; ++i) {
    motor->xIniciarChamada(i, {});
    ASSERT_TRUE(
        xlAte([&] { return xnOfertas() >= static_cast<std::size_t>(i); }, std::chrono::seconds(20)))
        << i;
    motor->xEncerrarChamada();
  }
  const std::string ultima = "voz: áudio fechado (chamado 21)";
  ASSERT_TRUE(
      xlAte([&] { return xaLog().find(ultima) != std::string::npos; }, std::chrono::seconds(20)));
  EXPECT_TRUE(xlAte([&] { return xnThreads() <= antes + 2; }, std::chrono::seconds(10)))
      << antes << " -> " << xnThreads();
}

}  // namespace
}  // namespace vantor
