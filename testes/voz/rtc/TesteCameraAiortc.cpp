// The cameras of a voice call against an independent attendant (aiortc) over
// the real WebRTC adaptor: the customer's camera, fed by a camera of the
// test's own, reaches the attendant, whose own VP8 decoder (PyAV) gives back
// the source picture (PSNR); the attendant's camera, encoded by PyAV, comes
// back decoded as the pictures the window shows.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "midia/Vp8.h"
#include "midia/rtc/ConexaoRtcGst.h"
#include "testes/comum/Espera.h"
#include "testes/comum/LogTeste.h"
#include "testes/comum/PastaTeste.h"
#include "testes/midia/rtc/ParAiortc.h"
#include "testes/voz/CamerasFalsas.h"
#include "voz/MotorVozRtc.h"

namespace vantor {
namespace {

using json = nlohmann::json;

constexpr int kLargura = 640, kAltura = 360;
constexpr int kEspera = 30000;

using testes::xlEsperar;

// Two pictures the encoder can't confuse: smooth colour ramps with a bright
// block, and the same ramps turned around with the block elsewhere (RGB).
std::vector<uint8_t> xoFigura(int qual) {
  std::vector<uint8_t> rgb(static_cast<std::size_t>(kLargura) * kAltura * 3);
  for (int y = 0; y < kAltura; ++y) {
    for (int x = 0; x < kLargura; ++x) {
      const int xx = qual == 0 ? x : kLargura - 1 - x;
      const int yy = qual == 0 ? y : kAltura - 1 - y;
      uint8_t* p = &rgb[(static_cast<std::size_t>(y) * kLargura + x) * 3];
      p[0] = static_cast<uint8_t>(xx * 255 / kLargura);
      p[1] = static_cast<uint8_t>(yy * 255 / kAltura);
      p[2] = static_cast<uint8_t>(qual == 0 ? 60 : 200);
      const bool bloco = qual == 0 ? (x >= 80 && x < 240 && y >= 60 && y < 180)
                                   : (x >= 400 && x < 560 && y >= 180 && y < 300);
      if (bloco) p[0] = p[1] = p[2] = 235;
    }
  }
  return rgb;
}

// The two pictures in BGRA; `figura` picks the one the camera shows.
struct FonteCamera {
  std::atomic<int> figura{0};
  std::vector<uint8_t> bgra[2];
  FonteCamera() {
    for (int f = 0; f < 2; ++f) {
      const auto rgb = xoFigura(f);
      bgra[f].resize(rgb.size() / 3 * 4);
      for (std::size_t i = 0; i < rgb.size() / 3; ++i) {
        bgra[f][4 * i] = rgb[3 * i + 2];
        bgra[f][4 * i + 1] = rgb[3 * i + 1];
        bgra[f][4 * i + 2] = rgb[3 * i];
        bgra[f][4 * i + 3] = 255;
      }
    }
  }
};

// The test's camera: 640 x 360, a frame every 30 ms showing the source's
// current picture.
std::shared_ptr<CamerasFalsas> xoCamerasDeTeste(std::shared_ptr<FonteCamera> fonte) {
  auto cameras = std::make_shared<CamerasFalsas>();
  cameras->e->xTamanhoUnico(kLargura, kAltura);
  cameras->e->intervalo = std::chrono::milliseconds(30);
  cameras->e->gerarQuadro = [fonte](std::vector<uint8_t>& quadro) {
    quadro = fonte->bgra[fonte->figura.load()];
  };
  return cameras;
}

class CameraAiortc : public ::testing::Test {
 protected:
  void SetUp() override {
    marcaLog.xMarcar();
    ASSERT_TRUE(par.xlAtivo());
    MotorVoz::Eventos e;
    e.aoSinalVoz = [this](std::int64_t, const DadosVoz& d) {
      if (d.tipo == "oferta") par.xEnviar({{"cmd", "oferta"}, {"sdp", d.sdp}});
      if (d.tipo == "candidato")
        par.xEnviar({{"cmd", "candidato"}, {"candidato", d.candidato}, {"mid", d.mid}});
    };
    e.aoConexaoAudio = [this](std::int64_t, bool conectado) {
      if (conectado) ++subidas;
    };
    e.aoCameraPropria = [this](std::int64_t, bool ligada, const std::string& erro) {
      std::lock_guard<std::mutex> trava(mutex);
      propria.push_back(std::string(ligada ? "ligada" : "desligada") + " " + erro);
    };
    e.aoCameraAtendente = [this](std::int64_t, bool ligada, std::int32_t largura,
                                 std::int32_t altura) {
      std::lock_guard<std::mutex> trava(mutex);
      atendente.push_back(std::to_string(ligada) + " " + std::to_string(largura) + "x" +
                          std::to_string(altura));
    };
    e.aoQuadroCamera = [this](std::int64_t, std::shared_ptr<const ImagemRgb> imagem) {
      std::lock_guard<std::mutex> trava(mutex);
      quadros.push_back(std::move(imagem));
    };
    // A real peer: the engine and its connections on the system's clock.
    AmbienteMotorVoz ambiente(xoRelogioSistema());
    ambiente.fabrica = xoFabricaRtcGst(xoRelogioSistema());
    ambiente.cameras = xoCamerasDeTeste(fonte);
    ambiente.enderecosLocais = {"127.0.0.1"};
    // No sound devices: silence both ways; the cameras are what is tested.
    motor = xoMotorVozRtc(std::move(ambiente), std::move(e), {false, false, 32});
    ASSERT_NE(motor, nullptr);

    if (!antesDaOferta.is_null()) par.xEnviar(antesDaOferta);
    motor->xIniciarChamada(5, {});
    const json resposta = par.xoAguardarEvento("resposta", kEspera);
    ASSERT_FALSE(resposta.is_null());
    DadosVoz dados;
    dados.tipo = "resposta";
    dados.sdp = resposta["sdp"].get<std::string>();
    motor->xAoSinal(5, dados);
    ASSERT_TRUE(xlEsperar([&] { return subidas.load() > 0; }, kEspera)) << xaLog();
    ASSERT_FALSE(par.xoAguardar(
                        [](const json& e) {
                          return e.value("ev", "") == "aberto" && e.value("rotulo", "") == "camera";
                        },
                        kEspera)
                     .is_null());
  }
  void TearDown() override {
    if (motor) motor->xFinalizar();
    motor.reset();
  }

  std::string xaLog() { return marcaLog.xaTexto(); }
  json xoQuadroNaAtendente(const std::function<bool(const json&)>& condicao) {
    return par.xoAguardar(
        [&](const json& e) { return e.value("ev", "") == "quadro_camera" && condicao(e); },
        kEspera);
  }

  json antesDaOferta;  // a command the attendant gets before the offer
  testes::PastaTemporaria pasta{"camera-aiortc"};
  testes::MarcaLog marcaLog;
  testes::ParAiortc par;
  std::shared_ptr<FonteCamera> fonte = std::make_shared<FonteCamera>();
  std::unique_ptr<MotorVoz> motor;
  std::atomic<int> subidas{0};
  std::mutex mutex;
  std::vector<std::string> propria;
  std::vector<std::string> atendente;
  std::vector<std::shared_ptr<const ImagemRgb>> quadros;
};

TEST_F(CameraAiortc, CameraDoClienteChegaAAtendenteComoAFonte) {
  // The attendant compares every decoded frame with both source pictures.
  json referencias = json::array();
  for (int f = 0; f < 2; ++f) {
    const auto caminho = pasta / ("figura" + std::to_string(f) + ".rgb");
    const auto rgb = xoFigura(f);
    std::ofstream(caminho, std::ios::binary)
        .write(reinterpret_cast<const char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
    referencias.push_back(
        {{"arquivo", caminho.string()}, {"largura", kLargura}, {"altura", kAltura}});
  }
  par.xEnviar({{"cmd", "camera"}, {"referencias", referencias}});

  motor->xLigarCamera(true);
  ASSERT_TRUE(xlEsperar(
      [&] {
        std::lock_guard<std::mutex> trava(mutex);
        return !propria.empty();
      },
      kEspera));
  EXPECT_EQ(propria.front(), "ligada ");
  const json ligada = par.xoAguardar(
      [](const json& e) {
        return e.value("ev", "") == "mensagem" && e.value("canal", "") == "camera" &&
               e.contains("texto");
      },
      kEspera);
  EXPECT_EQ(ligada.value("texto", ""), R"({"ativa":true,"h":360,"t":"camera","w":640})");

  // The first frame is a key frame of the source's size that matches the
  // first picture (and not the second); the next ones as well.
  const json primeiro = xoQuadroNaAtendente([](const json&) { return true; });
  ASSERT_FALSE(primeiro.is_null()) << xaLog();
  EXPECT_TRUE(primeiro.value("chave", false));
  EXPECT_EQ(primeiro.value("largura", 0), kLargura);
  EXPECT_EQ(primeiro.value("altura", 0), kAltura);
  for (int i = 0; i < 5; ++i) {
    const json q = i == 0 ? primeiro : xoQuadroNaAtendente([](const json&) { return true; });
    ASSERT_FALSE(q.is_null());
    std::printf("PSNR da câmera na atendente: %.1f dB\n", q["psnr"][0].get<double>());
    EXPECT_GE(q["psnr"][0].get<double>(), 30.0) << q.dump();
    EXPECT_LT(q["psnr"][1].get<double>(), 20.0) << q.dump();
  }

  // The source changes: the attendant's picture follows.
  fonte->figura = 1;
  const json segunda =
      xoQuadroNaAtendente([](const json& e) { return e["psnr"][1].get<double>() >= 30.0; });
  EXPECT_FALSE(segunda.is_null()) << xaLog();
  EXPECT_TRUE(par.xoTirar([](const json& e) { return e.value("ev", "") == "erro_video"; }).empty());

  // Off: the attendant is told.
  motor->xLigarCamera(false);
  const json desligada = par.xoAguardar(
      [](const json& e) {
        return e.value("ev", "") == "mensagem" && e.value("canal", "") == "camera" &&
               e.value("texto", "") == R"({"ativa":false,"t":"camera"})";
      },
      kEspera);
  EXPECT_FALSE(desligada.is_null());
}

TEST_F(CameraAiortc, CameraDaAtendenteChegaDecodificada) {
  par.xEnviar({{"cmd", "enviar_camera"},
               {"largura", 320},
               {"altura", 240},
               {"esquerda", {20, 200, 40}},
               {"direita", {200, 40, 180}}});
  ASSERT_TRUE(xlEsperar(
      [&] {
        std::lock_guard<std::mutex> trava(mutex);
        return quadros.size() >= 3;
      },
      kEspera))
      << xaLog();
  {
    std::lock_guard<std::mutex> trava(mutex);
    EXPECT_EQ(atendente, std::vector<std::string>{"1 320x240"});
    const ImagemRgb& imagem = *quadros.back();
    ASSERT_EQ(imagem.largura, 320);
    ASSERT_EQ(imagem.altura, 240);
    auto perto = [&](int x, int y, int r, int g, int b) {
      const uint8_t* p = &imagem.pixels[(static_cast<std::size_t>(y) * 320 + x) * 3];
      return std::abs(p[0] - r) <= 16 && std::abs(p[1] - g) <= 16 && std::abs(p[2] - b) <= 16;
    };
    EXPECT_TRUE(perto(80, 120, 20, 200, 40));
    EXPECT_TRUE(perto(240, 120, 200, 40, 180));
  }
  par.xEnviar({{"cmd", "parar_camera"}});
  EXPECT_TRUE(xlEsperar(
      [&] {
        std::lock_guard<std::mutex> trava(mutex);
        return atendente.size() == 2;
      },
      kEspera));
  std::lock_guard<std::mutex> trava(mutex);
  EXPECT_EQ(atendente.back(), "0 0x0");
}

// An attendant that switches its camera on the moment the channel is there,
// and sends a short burst of frames only: the camera-on text must not be lost
// to the channel just opening, nor the first frames after it.
class CameraAiortcLogoAoAbrir : public CameraAiortc {
 protected:
  CameraAiortcLogoAoAbrir() {
    antesDaOferta = {
        {"cmd", "camera_ao_abrir"},  {"largura", 320}, {"altura", 240}, {"esquerda", {20, 200, 40}},
        {"direita", {200, 40, 180}}, {"quadros", 20}};
  }
};

TEST_F(CameraAiortcLogoAoAbrir, TextoEQuadrosLogoNaAberturaChegam) {
  ASSERT_TRUE(xlEsperar(
      [&] {
        std::lock_guard<std::mutex> trava(mutex);
        return !quadros.empty();
      },
      kEspera))
      << xaLog();
  std::lock_guard<std::mutex> trava(mutex);
  EXPECT_EQ(atendente, std::vector<std::string>{"1 320x240"});
  EXPECT_NE(xaLog().find("câmera da atendente ligada (320x240)"), std::string::npos) << xaLog();
  EXPECT_EQ(quadros.back()->largura, 320);
}

}  // namespace
}  // namespace vantor
