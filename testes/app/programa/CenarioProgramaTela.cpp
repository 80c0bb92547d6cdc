// The remote-screen step of the scenario: the attendant is the aiortc peer
// behind the local support server's relay; a window of the test's own covers
// the program's display with known colours and records the input it gets.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "testes/app/programa/CenarioPrograma.h"
#include "testes/comum/gui/EsperaGui.h"
#include "testes/voz/pulse/ServidorPulseTeste.h"

// Last: Xlib's macros (None, Bool...) would clash with the names above.
#include "testes/tela/x11/JanelaTeste.h"

namespace vantor::testes {

using json = nlohmann::json;

namespace {

constexpr int kLargura = 1280, kAltura = 800;  // ProgramaTeste's Xvfb
constexpr unsigned kVermelho = 0xE01010, kAzul = 0x1040D0;
// The drawing's colour 0 of the palette.
constexpr int kDesenhoR = 0xE5, kDesenhoG = 0x39, kDesenhoB = 0x2B;

bool xlPerto(const json& rgb, int r, int g, int b) {
  return rgb.is_array() && rgb.size() == 3 && std::abs(rgb[0].get<int>() - r) <= 32 &&
         std::abs(rgb[1].get<int>() - g) <= 32 && std::abs(rgb[2].get<int>() - b) <= 32;
}

bool xlEvento(const json& linha, const std::string& ev) {
  return linha.is_object() && linha.value("ev", "") == ev;
}

}  // namespace

// Here, where the test's window and sound server are complete types.
CenarioPrograma::CenarioPrograma() {
  sonda = programa.pasta / "sonda.sock";
  setenv("SUPORTE_SONDA", sonda.c_str(), 1);
}

CenarioPrograma::~CenarioPrograma() { unsetenv("SUPORTE_SONDA"); }

json CenarioPrograma::xoDoPar(const std::string& nome,
                              const std::function<bool(const json&)>& condicao,
                              std::chrono::milliseconds limite) {
  json achada;
  xlEsperarAte(
      [&] {
        achada = servidor.xoEsperarSaidaPar(nome, condicao, 200);
        return !achada.is_null();
      },
      limite);
  return achada;
}

bool CenarioPrograma::xlComWebrtc() {
  if (rede.xlAtiva()) return true;
  std::printf("[  AVISO   ] tela remota e voz não testadas (%s)\n", rede.erro.c_str());
  RecordProperty("sem_webrtc", rede.erro);
  return false;
}

void CenarioPrograma::xLigarAtendentes() {
  if (!xlComWebrtc()) return;
  xPasso("atendentes-aiortc");
  ASSERT_TRUE(
      servidor.xlLigarPar("atendente", xoArgvParAiortc(), {"sinalTela", "entradaTela"}, true));
}

void CenarioPrograma::xAbrirTelaRemota() {
  xPasso("tela-conexao");
  // The offer and candidates go through the relay.
  xEnviar({{"tipo", "sinalTela"}, {"chamadoId", chamado}, {"dados", {{"tipo", "pronto"}}}});
  const json oferta = xoDoPar("atendente", [](const json& l) {
    return xlEvento(l, "ws") && l["mensagem"]["dados"].value("tipo", "") == "oferta";
  });
  ASSERT_FALSE(oferta.is_null()) << programa.xaLog();
  EXPECT_EQ(oferta["mensagem"].value("chamadoId", 0), chamado);
  ASSERT_TRUE(xlEsperarTexto(kTituloJanela, atendente + " está acessando este computador",
                             std::chrono::seconds(90), false))
      << xaTituloStatus() << programa.xaLog();
}

void CenarioPrograma::xDesenhar() {
  // A zigzag stroke, in pieces of 16 points, over (3/4, 3/4).
  std::vector<int> pontos;
  for (int linha = 0; linha < 16; ++linha) {
    const int y = 7300 + linha * 25;  // 2 px apart: the 3 px pen leaves no gap
    pontos.insert(pontos.end(), {linha % 2 == 0 ? 7300 : 7700, y, linha % 2 == 0 ? 7700 : 7300, y});
  }
  for (std::size_t i = 0; i < pontos.size(); i += 32) {
    json pedaco = json::array();
    for (std::size_t j = i; j < std::min(pontos.size(), i + 32); ++j) pedaco.push_back(pontos[j]);
    EXPECT_TRUE(servidor.xlEnviarAoPar(
        "atendente",
        {{"cmd", "enviar"},
         {"canal", "entrada"},
         {"texto", json({{"t", "d"}, {"a", "p"}, {"i", 1}, {"c", 0}, {"p", pedaco}}).dump()}}));
  }
}

void CenarioPrograma::xTelaRemota() {
  if (!xlComWebrtc()) return;
  xPasso("tela-conexao");
  // The test's window over the whole display: the pictures the attendant
  // should see (red top-left quarter, blue elsewhere) and the input it gets.
  const char* display = std::getenv("DISPLAY");
  ASSERT_NE(display, nullptr);
  janelaTeste = std::make_unique<JanelaTeste>(display, 0, 0, kLargura, kAltura);
  janelaTeste->xPintar(
      [](int x, int y) { return x < kLargura / 2 && y < kAltura / 2 ? kVermelho : kAzul; });
  // Started early (xLigarAtendentes); Python takes a while on a busy machine.
  ASSERT_FALSE(xoDoPar(
                   "atendente", [](const json& l) { return xlEvento(l, "pronto"); },
                   std::chrono::seconds(90))
                   .is_null());
  ASSERT_TRUE(servidor.xlEnviarAoPar("atendente", {{"cmd", "video"}, {"ativo", true}}));
  ASSERT_NO_FATAL_FAILURE(xAbrirTelaRemota());
  const auto quadro = [&](const std::function<bool(const json&)>& condicao) {
    return xoDoPar("atendente",
                   [&](const json& l) { return xlEvento(l, "quadro") && condicao(l); });
  };
  const json primeiro = quadro([](const json& l) {
    return xlPerto(l["vermelho"], 0xE0, 0x10, 0x10) && xlPerto(l["azul"], 0x10, 0x40, 0xD0);
  });
  ASSERT_FALSE(primeiro.is_null()) << "a atendente não viu a tela";
  EXPECT_EQ(primeiro.value("largura", 0), kLargura);
  EXPECT_EQ(primeiro.value("altura", 0), kAltura);

  // The attendant's pointer, click and text reach the test's window.
  xPasso("tela-entrada");
  const auto enviar = [&](const std::string& comando) {
    EXPECT_TRUE(servidor.xlEnviarAoPar(
        "atendente", {{"cmd", "enviar"}, {"canal", "entrada"}, {"texto", comando}}));
  };
  enviar(R"({"t":"m","x":0.25,"y":0.625})");
  enviar(R"({"t":"b","b":0,"d":true,"x":0.25,"y":0.625})");
  enviar(R"({"t":"b","b":0,"d":false,"x":0.25,"y":0.625})");
  enviar(R"({"t":"u","s":"ok"})");
  const auto recebido = [&] {
    bool clique = false;
    int teclas = 0;
    for (const XEvent& e : janelaTeste->xoEventos()) {
      clique = clique || (e.type == ButtonRelease && e.xbutton.button == Button1 &&
                          std::abs(e.xbutton.x - kLargura / 4) <= 1 &&
                          std::abs(e.xbutton.y - kAltura * 5 / 8) <= 1);
      teclas += e.type == KeyPress;
    }
    return clique && teclas >= 2;
  };
  ASSERT_TRUE(xlEsperarAte(
      [&] {
        janelaTeste->xlEsperar([&](const std::vector<XEvent>&) { return recebido(); });
        return recebido();
      },
      std::chrono::seconds(60)))
      << programa.xaLog();
  std::string digitado;
  for (XEvent e : janelaTeste->xoEventos()) {
    if (e.type == KeyPress) digitado += static_cast<char>(XLookupKeysym(&e.xkey, 0));
  }
  EXPECT_EQ(digitado, "ok");

  // The attendant draws over the blue sample point and sees it in the
  // video; the notice window offers "Limpar".
  xPasso("tela-desenho");
  xDesenhar();
  const json desenhado =
      quadro([](const json& l) { return xlPerto(l["azul"], kDesenhoR, kDesenhoG, kDesenhoB); });
  ASSERT_FALSE(desenhado.is_null()) << "a atendente não viu o desenho";
  EXPECT_TRUE(xlPerto(desenhado["vermelho"], 0xE0, 0x10, 0x10)) << desenhado.dump();

  // The customer clears it: the attendant is told once and sees the screen again.
  xPasso("tela-limpar");
  ASSERT_TRUE(xlEsperarTexto("Desenho da atendente", "Limpar"));
  ASSERT_NO_FATAL_FAILURE(xClicar("Desenho da atendente", "Limpar"));
  const json limpo = xoDoPar("atendente", [](const json& l) {
    return xlEvento(l, "mensagem") && l.value("canal", "") == "entrada" &&
           l.value("texto", "").find("desenhoLimpo") != std::string::npos;
  });
  ASSERT_FALSE(limpo.is_null());
  EXPECT_EQ(json::parse(limpo.value("texto", "{}"), nullptr, false), json({{"t", "desenhoLimpo"}}));
  ASSERT_FALSE(quadro([](const json& l) { return xlPerto(l["azul"], 0x10, 0x40, 0xD0); }).is_null())
      << "o desenho ficou no vídeo";
  ASSERT_TRUE(xlEsperarAte([&] { return xoJanela("Desenho da atendente").is_null(); }));

  // The attendant closes the screen: the transmission stops.
  xPasso("tela-fim");
  ASSERT_TRUE(
      servidor.xlEnviarAoPar("atendente", {{"cmd", "sinal"}, {"dados", {{"tipo", "fim"}}}}));
  ASSERT_TRUE(xlEsperarTexto(kTituloJanela, atendente + " atendeu o chamado",
                             std::chrono::seconds(60), false))
      << xaTituloStatus();
  EXPECT_TRUE(
      servidor.xoTirarSaidaPar("atendente", [](const json& l) { return xlEvento(l, "erro_video"); })
          .empty());
  servidor.xoComando({{"cmd", "par_parar"}, {"nome", "atendente"}});
  janelaTeste.reset();
}

}  // namespace vantor::testes
