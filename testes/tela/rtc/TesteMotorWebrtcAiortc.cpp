// The remote-screen engine end to end: the real WebRTC adaptor, capture and
// input injection on an X server of the test's own, and aiortc as the
// attendant, signalled through the test. The attendant's side reassembles
// the video pieces and decodes them with its own VP8 decoder (PyAV).

// gtest before Xlib: Xlib defines macros (None, Bool) that clash with it.
#include <gtest/gtest.h>

#include "ParAiortc.h"
#include "base/Log.h"
#include "tela/MotorWebrtc.h"
#include "tela/rtc/ConexaoRtcGst.h"
#include "tela/x11/TelaLocalX11.h"
#include "testes/comum/PastaTeste.h"
#include "testes/tela/x11/JanelaTeste.h"
#include "testes/tela/x11/XvfbProprio.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace vantor {
namespace {

using nlohmann::json;
using testes::ParAiortc;

constexpr int kEspera = 30000;
constexpr int kLargura = 640, kAltura = 480;

std::string xaArquivo(const std::filesystem::path& caminho) {
  std::ifstream f(caminho);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

template <typename F>
bool xlEsperar(F condicao, int ms = kEspera) {
  const auto fim = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!condicao()) {
    if (std::chrono::steady_clock::now() > fim) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

bool xlPerto(const json& rgb, int r, int g, int b) {
  return rgb.is_array() && rgb.size() == 3 && std::abs(rgb[0].get<int>() - r) <= 24 &&
         std::abs(rgb[1].get<int>() - g) <= 24 && std::abs(rgb[2].get<int>() - b) <= 24;
}

TEST(MotorWebrtcAiortc, AtendenteVeATelaEAEntradaChegaAoX) {
  testes::PastaTemporaria pasta("motor-aiortc");
  xIniciarLog(pasta / "log.txt");
  XvfbProprio xvfb(kLargura, kAltura);
  ASSERT_FALSE(xvfb.xaNome().empty()) << "Xvfb não iniciou";
  // The whole screen: red top-left quarter, blue elsewhere; it takes the keys.
  JanelaTeste janela(xvfb.xaNome(), 0, 0, kLargura, kAltura);
  janela.xPintar(
      [](int x, int y) { return x < kLargura / 2 && y < kAltura / 2 ? 0xE01010u : 0x1040D0u; });

  ParAiortc par;
  ASSERT_TRUE(par.xlAtivo());
  par.xEnviar({{"cmd", "video"}, {"ativo", true}});

  std::mutex mutex;
  std::vector<std::pair<std::int64_t, bool>> transmissoes;
  MotorTela::Eventos eventos;
  eventos.aoSinalTela = [&par](std::int64_t chamadoId, const DadosSinal& d) {
    EXPECT_EQ(chamadoId, 7);
    if (d.tipo == "oferta") par.xEnviar({{"cmd", "oferta"}, {"sdp", d.sdp}});
    if (d.tipo == "candidato")
      par.xEnviar({{"cmd", "candidato"}, {"candidato", d.candidato}, {"mid", d.mid}});
  };
  eventos.aoTransmissao = [&](std::int64_t chamadoId, bool ligada) {
    std::lock_guard<std::mutex> t(mutex);
    transmissoes.emplace_back(chamadoId, ligada);
  };
  AmbienteMotorTela ambiente;
  ambiente.fabrica = xoFabricaRtcGst();
  ambiente.tela = xoCriarTelaLocalX11(xvfb.xaNome());
  ambiente.enderecosLocais = {"127.0.0.1"};
  auto motor = std::make_unique<MotorWebrtc>(std::move(eventos), 15, 1500, std::move(ambiente));

  motor->xIniciarSessao(7, {});
  motor->xAoSinal(7, DadosSinal{"pronto", "", "", ""});
  const json resposta = par.xoAguardarEvento("resposta", kEspera);
  ASSERT_FALSE(resposta.is_null()) << xaArquivo(pasta / "log.txt");
  motor->xAoSinal(7, DadosSinal{"resposta", resposta["sdp"].get<std::string>(), "", ""});

  ASSERT_TRUE(xlEsperar([&] {
    return xaArquivo(pasta / "log.txt").find("tela remota: conectada à atendente (direto)") !=
           std::string::npos;
  })) << xaArquivo(pasta / "log.txt");

  // The screen texts on "entrada", then frames that decode to the screen.
  auto texto = [&](const std::string& trecho) {
    return par.xoAguardar(
        [&](const json& e) {
          return e.value("ev", "") == "mensagem" && e.value("canal", "") == "entrada" &&
                 e.value("texto", "").find(trecho) != std::string::npos;
        },
        kEspera);
  };
  EXPECT_EQ(texto("\"t\":\"tela\"").value("texto", ""), R"({"h":480,"t":"tela","w":640})");
  EXPECT_FALSE(texto("\"t\":\"monitores\"").is_null());

  const json primeiro = par.xoAguardarEvento("quadro", kEspera);
  ASSERT_FALSE(primeiro.is_null()) << xaArquivo(pasta / "log.txt");
  EXPECT_TRUE(primeiro.value("chave", false));
  EXPECT_EQ(primeiro.value("largura", 0), kLargura);
  EXPECT_EQ(primeiro.value("altura", 0), kAltura);
  EXPECT_TRUE(xlPerto(primeiro["vermelho"], 0xE0, 0x10, 0x10)) << primeiro.dump();
  EXPECT_TRUE(xlPerto(primeiro["azul"], 0x10, 0x40, 0xD0)) << primeiro.dump();
  {
    std::lock_guard<std::mutex> t(mutex);
    EXPECT_EQ(transmissoes, (std::vector<std::pair<std::int64_t, bool>>{{7, true}}));
  }

  // The pace: frames over two seconds (about 15 a second on an idle machine).
  const auto inicio = std::chrono::steady_clock::now();
  int quadros = 0;
  while (std::chrono::steady_clock::now() - inicio < std::chrono::seconds(2)) {
    if (!par.xoAguardarEvento("quadro", 200).is_null()) ++quadros;
  }
  RecordProperty("quadros_por_segundo", std::to_string(quadros / 2.0));
  EXPECT_GE(quadros, 6);
  EXPECT_EQ(par.xoTirar([](const json& e) { return e.value("ev", "") == "erro_video"; }).size(),
            0u);

  // The attendant's pointer, click and text reach the X server.
  auto enviar = [&](const std::string& comando) {
    par.xEnviar({{"cmd", "enviar"}, {"canal", "entrada"}, {"texto", comando}});
  };
  enviar(R"({"t":"m","x":0.25,"y":0.5})");
  ASSERT_TRUE(xlEsperar([&] {
    Window r, f;
    int rx = -1, ry = -1, wx, wy;
    unsigned mascara;
    XQueryPointer(janela.xoDisplay(), DefaultRootWindow(janela.xoDisplay()), &r, &f, &rx, &ry, &wx,
                  &wy, &mascara);
    return std::abs(rx - kLargura / 4) <= 1 && std::abs(ry - kAltura / 2) <= 1;
  }));
  enviar(R"({"t":"b","b":0,"d":true,"x":0.25,"y":0.5})");
  enviar(R"({"t":"b","b":0,"d":false,"x":0.25,"y":0.5})");
  enviar(R"({"t":"u","s":"ok"})");
  EXPECT_TRUE(janela.xlEsperar([](const std::vector<XEvent>& ev) {
    int botoes = 0, teclas = 0;
    for (const XEvent& e : ev) {
      botoes += e.type == ButtonRelease && e.xbutton.button == Button1 &&
                std::abs(e.xbutton.x - kLargura / 4) <= 1;
      teclas += e.type == KeyPress;
    }
    return botoes == 1 && teclas == 2;
  }));
  std::string digitado;
  for (XEvent e : janela.xoEventos()) {
    if (e.type == KeyPress) digitado += static_cast<char>(XLookupKeysym(&e.xkey, 0));
  }
  EXPECT_EQ(digitado, "ok");

  // "fim": the transmission stops and the attendant's channels close.
  motor->xAoSinal(7, DadosSinal{"fim", "", "", ""});
  ASSERT_TRUE(xlEsperar([&] {
    std::lock_guard<std::mutex> t(mutex);
    return transmissoes.size() == 2;
  }));
  EXPECT_EQ(transmissoes.back(), std::make_pair(std::int64_t{7}, false));
  motor.reset();
  EXPECT_NE(
      xaArquivo(pasta / "log.txt").find("tela remota: conexão fechada (a atendente fechou a tela)"),
      std::string::npos);
  xIniciarLog({});
}

}  // namespace
}  // namespace vantor
