// The remote-screen engine end to end: the real WebRTC adaptor, capture and
// input injection on an X server of the test's own, the program's WebSocket
// client logged in to the local support server, and aiortc as the attendant
// behind the server's relay ("sinalTela" and "entradaTela" texts reach the
// peer, its answers come back over the WebSocket). The attendant's side
// reassembles the video pieces, from the data channel or from the relayed
// binary messages, and decodes them with its own VP8 decoder (PyAV).

// gtest before Xlib: Xlib defines macros (None, Bool) that clash with it.
#include <gtest/gtest.h>

#include "midia/VigiaConexaoRtc.h"
#include "midia/rtc/ConexaoRtcGst.h"
#include "servidor/ClienteWs.h"
#include "servidor/Mensagens.h"
#include "tela/MotorWebrtc.h"
#include "tela/x11/TelaLocalX11.h"
#include "testes/comum/LogTeste.h"
#include "testes/comum/ServidorTeste.h"
#include "testes/tela/x11/JanelaTeste.h"
#include "testes/tela/x11/XvfbProprio.h"
#include "testes/tela/rtc/CenarioTelaAiortc.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

namespace vantor {
namespace {

using namespace testes_tela;

TEST(MotorWebrtcAiortc, AtendenteVeATelaEAEntradaChegaAoX) {
  Cenario c;
  ASSERT_TRUE(c.xlPreparar()) << c.xaLog();

  // The attendant says "pronto" through the server; the offer, the answer
  // and the candidates go through the relay.
  c.motor->xIniciarSessao(7, {});
  ASSERT_TRUE(c.servidor.xlEnviarAoCliente(
      {{"tipo", "sinalTela"}, {"chamadoId", 7}, {"dados", {{"tipo", "pronto"}}}}));
  const json oferta = c.xoDoPar([](const json& l) {
    return xlEvento(l, "ws") && l["mensagem"]["dados"].value("tipo", "") == "oferta";
  });
  ASSERT_FALSE(oferta.is_null()) << c.xaLog();
  EXPECT_EQ(oferta["mensagem"].value("chamadoId", 0), 7);
  ASSERT_TRUE(c.xlEsperar([&] {
    return c.xaLog().find("tela remota: conectada à atendente (direto)") != std::string::npos;
  })) << c.xaLog();

  // The screen texts on "entrada", then frames that decode to the screen.
  auto texto = [&](const std::string& trecho) {
    return c.xoDoPar([&](const json& l) {
      return xlEvento(l, "mensagem") && l.value("canal", "") == "entrada" &&
             l.value("texto", "").find(trecho) != std::string::npos;
    });
  };
  EXPECT_EQ(texto("\"t\":\"tela\"").value("texto", ""), R"({"h":480,"t":"tela","w":640})");
  EXPECT_FALSE(texto("\"t\":\"monitores\"").is_null());

  const json primeiro = c.xoQuadro();
  ASSERT_FALSE(primeiro.is_null()) << c.xaLog();
  EXPECT_EQ(primeiro.value("via", ""), "canal");
  EXPECT_TRUE(primeiro.value("chave", false));
  EXPECT_EQ(primeiro.value("largura", 0), kLargura);
  EXPECT_EQ(primeiro.value("altura", 0), kAltura);
  EXPECT_TRUE(xlCoresDaTela(primeiro)) << primeiro.dump();
  EXPECT_EQ(c.xoTransmissoes(), (std::vector<std::pair<std::int64_t, bool>>{{7, true}}));

  // The pace (about 15 a second on an idle machine): logged; frames must keep coming.
  int quadros = 0;
  const double taxa = c.xdQuadrosPorSegundo(quadros);
  std::printf("quadros por segundo na atendente (direto): %.1f\n", taxa);
  RecordProperty("quadros_por_segundo", std::to_string(taxa));
  EXPECT_GE(quadros, 2);
  EXPECT_EQ(c.xoErrosVideo().size(), 0u);

  // The attendant's pointer, click and text reach the X server.
  auto enviar = [&](const std::string& comando) {
    EXPECT_TRUE(c.servidor.xlEnviarAoPar(
        "atendente", {{"cmd", "enviar"}, {"canal", "entrada"}, {"texto", comando}}));
  };
  enviar(R"({"t":"m","x":0.25,"y":0.5})");
  ASSERT_TRUE(c.xlPonteiroEm(kLargura / 4, kAltura / 2));
  enviar(R"({"t":"b","b":0,"d":true,"x":0.25,"y":0.5})");
  enviar(R"({"t":"b","b":0,"d":false,"x":0.25,"y":0.5})");
  enviar(R"({"t":"u","s":"ok"})");
  EXPECT_TRUE(c.janela->xlEsperar([](const std::vector<XEvent>& ev) {
    int botoes = 0, teclas = 0;
    for (const XEvent& e : ev) {
      botoes += e.type == ButtonRelease && e.xbutton.button == Button1 &&
                std::abs(e.xbutton.x - kLargura / 4) <= 1;
      teclas += e.type == KeyPress;
    }
    return botoes == 1 && teclas == 2;
  }));
  std::string digitado;
  for (XEvent e : c.janela->xoEventos()) {
    if (e.type == KeyPress) digitado += static_cast<char>(XLookupKeysym(&e.xkey, 0));
  }
  EXPECT_EQ(digitado, "ok");

  // The attendant's "fim" through the server: the transmission stops.
  ASSERT_TRUE(
      c.servidor.xlEnviarAoPar("atendente", {{"cmd", "sinal"}, {"dados", {{"tipo", "fim"}}}}));
  ASSERT_TRUE(c.xlEsperar([&] { return c.xoTransmissoes().size() == 2; })) << c.xaLog();
  EXPECT_EQ(c.xoTransmissoes().back(), std::make_pair(std::int64_t{7}, false));
  c.motor.reset();
  const std::string log = c.xaLog();
  EXPECT_NE(log.find("tela remota: conexão fechada (a atendente fechou a tela)"), std::string::npos);
  EXPECT_EQ(log.find("[erro]"), std::string::npos) << log;
}

// A picture the attendant has not seen in this test, painted now (green
// top-left quarter, yellow elsewhere); the seconds from the paint to her
// first decoded frame of it (her decoder's clock and ours are the same
// monotonic clock), or a negative number when it never came.
double xdAteVerNovaTela(Cenario& c) {
  c.janela->xPintar(
      [](int x, int y) { return x < kLargura / 2 && y < kAltura / 2 ? 0x10C020u : 0xE0E010u; });
  const double pintadaS =
      std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  const json quadro = c.xoDoPar([](const json& l) {
    return xlEvento(l, "quadro") && xlPerto(l["vermelho"], 0x10, 0xC0, 0x20) &&
           xlPerto(l["azul"], 0xE0, 0xE0, 0x10);
  });
  return quadro.is_null() ? -1.0 : quadro.value("t", 0.0) - pintadaS;
}

// She is not left stopped, whatever happens to the test.
struct Continuar {
  pid_t pid;
  ~Continuar() {
    if (pid > 0) ::kill(pid, SIGCONT);
  }
};

// The call `chamado` connected and showing the screen, then the attendant's
// process stopped where it is (SIGSTOP); false, with a failure said,
// otherwise.
bool xlConectarEPararAtendente(Cenario& c, std::int64_t chamado) {
  if (!c.xlPreparar() || c.pidAtendente <= 0) {
    ADD_FAILURE() << "o cenário não ficou pronto\n" << c.xaLog();
    return false;
  }
  c.motor->xIniciarSessao(chamado, {});
  return c.xlConectarWebrtc(chamado) && ::kill(c.pidAtendente, SIGSTOP) == 0;
}

// The attendant stops answering for 10 s (her process stopped: nothing she
// gets is read, nothing is acknowledged) while the screen keeps changing,
// and comes back. The connection goes on: a change made after her return
// reaches her within 2 s (what was on its way while she was away is not
// what she sees), and no share ended.
TEST(MotorWebrtcAiortc, AtendenteQueParouVeATelaAtualAoVoltar) {
  Cenario c;
  const bool parou = xlConectarEPararAtendente(c, 9);
  Continuar continuar{c.pidAtendente};
  ASSERT_TRUE(parou);
  const auto parada = std::chrono::steady_clock::now();
  xlMudarTelaAte(
      c, [&] { return std::chrono::steady_clock::now() - parada >= std::chrono::seconds(10); },
      20000);
  ASSERT_EQ(::kill(c.pidAtendente, SIGCONT), 0);
  c.servidor.xoTirarSaidaPar("atendente", [](const json&) { return true; });

  const double segundos = xdAteVerNovaTela(c);
  std::printf("a atendente viu uma mudança feita depois da volta em %.2f s\n", segundos);
  RecordProperty("segundos_ate_a_tela_atual", std::to_string(segundos));
  ASSERT_GE(segundos, 0.0) << c.xaLog();
  EXPECT_LE(segundos, 2.0) << c.xaLog();

  // The same connection goes on.
  c.janela->xPintar(
      [](int x, int y) { return x < kLargura / 2 && y < kAltura / 2 ? 0xE01010u : 0x1040D0u; });
  EXPECT_FALSE(c.xoDoPar([](const json& l) { return xlEvento(l, "quadro") && xlCoresDaTela(l); })
                   .is_null())
      << c.xaLog();
  EXPECT_EQ(c.xoTransmissoes(), (std::vector<std::pair<std::int64_t, bool>>{{9, true}}));
  EXPECT_EQ(c.xaLog().find("conexão fechada"), std::string::npos) << c.xaLog();
}

// The attendant stops for good while the screen keeps changing: our side
// fills what it may send, finds nothing acknowledged, and ends the share in
// words within its bound (15 s of nothing acknowledged, long before ICE's
// 50 s): the log says why, the window hears "conexão falhou", the attendant
// gets "fim" through the server, and the close does not wait for her. When
// she comes back and asks again, the next connection of the same engine
// shows her the screen.
TEST(MotorWebrtcAiortc, AtendenteParadaDeVezEncerraEmPalavrasEAProximaConexaoMostraATela) {
  Cenario c;
  const bool parou = xlConectarEPararAtendente(c, 10);
  Continuar continuar{c.pidAtendente};
  ASSERT_TRUE(parou);
  const auto parada = std::chrono::steady_clock::now();
  const std::string aviso = "webrtc: a outra ponta não confirma o que recebe há 15 s";
  const std::string fechada = "tela remota: conexão fechada (conexão falhou)";
  std::optional<std::chrono::steady_clock::time_point> avisoEm;
  const bool encerrou = xlMudarTelaAte(
      c,
      [&] {
        const std::string log = c.xaLog();
        if (!avisoEm && log.find(aviso) != std::string::npos)
          avisoEm = std::chrono::steady_clock::now();
        return log.find(fechada) != std::string::npos;
      },
      VigiaConexaoRtc::kSemConfirmacaoDadosMs + 45000);
  const auto fechadaEm = std::chrono::steady_clock::now();
  ASSERT_TRUE(encerrou) << c.xaLog();
  ASSERT_TRUE(avisoEm.has_value()) << c.xaLog();
  const double ateAviso = std::chrono::duration<double>(*avisoEm - parada).count();
  const double fechamento = std::chrono::duration<double>(fechadaEm - *avisoEm).count();
  std::printf("sem confirmação: aviso %.1f s depois da parada, conexão fechada %.2f s depois\n",
              ateAviso, fechamento);
  // The close asks nothing of her: none of the 5 s it would wait for her
  // confirmation of the channels' close.
  EXPECT_LT(fechamento, 3.0) << c.xaLog();
  EXPECT_EQ(c.xoTransmissoes(),
            (std::vector<std::pair<std::int64_t, bool>>{{10, true}, {10, false}}));

  // Back: her relay brings the "fim" the program sent while she was away.
  ASSERT_EQ(::kill(c.pidAtendente, SIGCONT), 0);
  EXPECT_FALSE(c.xoDoPar([](const json& l) {
                  return xlEvento(l, "ws") && l["mensagem"].value("tipo", "") == "sinalTela" &&
                         l["mensagem"]["dados"].value("tipo", "") == "fim";
                }).is_null())
      << c.xaLog();
  EXPECT_EQ(c.xaLog().find("[erro]"), std::string::npos) << c.xaLog();
  c.marcaLog.xMarcar();
  c.servidor.xoTirarSaidaPar("atendente", [](const json&) { return true; });
  ASSERT_TRUE(c.servidor.xlEnviarAoPar("atendente", {{"cmd", "video"}, {"ativo", true}}));
  c.janela->xPintar(
      [](int x, int y) { return x < kLargura / 2 && y < kAltura / 2 ? 0xE01010u : 0x1040D0u; });
  ASSERT_TRUE(c.xlConectarWebrtc(10)) << c.xaLog();
  EXPECT_FALSE(c.xoDoPar([](const json& l) { return xlEvento(l, "quadro") && xlCoresDaTela(l); })
                   .is_null())
      << c.xaLog();
  EXPECT_EQ(c.xaLog().find("[erro]"), std::string::npos) << c.xaLog();
}

// Consecutive calls in one program: a screen connection each, made through
// the relay and ended by the attendant. Every one connects (none refused at
// the DTLS handshake, on either side) and the attendant learns of "entrada"
// before "video" every time. SUPORTE_CONEXOES_SEGUIDAS sets how many
// (scripts/conexoes-tela.sh makes hundreds); the figures go to the output.
TEST(MotorWebrtcAiortc, ConexoesSeguidasConectamComOsCanaisNaOrdem) {
  const char* pedido = std::getenv("SUPORTE_CONEXOES_SEGUIDAS");
  const int vezes = pedido != nullptr && std::atoi(pedido) > 0 ? std::atoi(pedido) : 20;
  Cenario c;
  ASSERT_TRUE(c.xlPreparar()) << c.xaLog();
  std::vector<double> segundos;
  int foraDeOrdem = 0, recusadas = 0;
  for (int i = 0; i < vezes; ++i) {
    const std::int64_t chamado = 1000 + i;
    c.marcaLog.xMarcar();
    c.servidor.xoTirarSaidaPar("atendente", [](const json&) { return true; });
    // A new picture for her: nothing of the last connection's frames left.
    ASSERT_TRUE(c.servidor.xlEnviarAoPar("atendente", {{"cmd", "video"}, {"ativo", true}}));
    const auto inicio = std::chrono::steady_clock::now();
    c.motor->xIniciarSessao(chamado, {});
    ASSERT_TRUE(c.servidor.xlEnviarAoCliente(
        {{"tipo", "sinalTela"}, {"chamadoId", chamado}, {"dados", {{"tipo", "pronto"}}}}));
    // Connected, both channels known to the attendant, a first frame decoded;
    // a refused handshake or a failed connection ends the wait at once.
    std::vector<std::string> canais;
    std::string falha;
    bool quadro = false;
    const bool ok = c.xlEsperar([&] {
      for (const json& l : c.servidor.xoTirarSaidaPar("atendente", [](const json&) { return true; })) {
        if (xlEvento(l, "canal")) canais.push_back(l.value("rotulo", ""));
        if (xlEvento(l, "quadro")) quadro = true;
        if (xlEvento(l, "estado") && l.value("estado", "") == "failed") falha = "a atendente: failed";
      }
      const std::string log = c.xaLog();
      for (const char* trecho : {"ssl error", "certificate verify failed", "conexão falhou"}) {
        if (log.find(trecho) != std::string::npos) falha = trecho;
      }
      return !falha.empty() || (quadro && canais.size() == 2);
    });
    if (!falha.empty() || !ok) ++recusadas;
    ASSERT_TRUE(ok && falha.empty())
        << "conexão " << i + 1 << " de " << vezes << ": " << (falha.empty() ? "sem quadro" : falha)
        << "\n" << c.xaLog();
    segundos.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio)
                           .count());
    if (canais != std::vector<std::string>{"entrada", "video"}) ++foraDeOrdem;
    EXPECT_EQ(canais, (std::vector<std::string>{"entrada", "video"})) << "conexão " << i + 1;
    // The attendant ends it; the call ends.
    ASSERT_TRUE(
        c.servidor.xlEnviarAoPar("atendente", {{"cmd", "sinal"}, {"dados", {{"tipo", "fim"}}}}));
    ASSERT_TRUE(c.xlEsperar([&] {
      return c.xaLog().find("tela remota: conexão fechada (a atendente fechou a tela)") !=
             std::string::npos;
    })) << c.xaLog();
    c.motor->xEncerrarSessao();
  }
  std::sort(segundos.begin(), segundos.end());
  std::printf("conexões seguidas: %d, recusadas no DTLS ou falhas: %d, 'video' antes de "
              "'entrada': %d; até o primeiro quadro: mínimo %.2f s, mediana %.2f s, máximo %.2f s\n",
              vezes, recusadas, foraDeOrdem, segundos.front(), segundos[segundos.size() / 2],
              segundos.back());
  RecordProperty("conexoes", std::to_string(vezes));
  RecordProperty("fora_de_ordem", std::to_string(foraDeOrdem));
}

// Relay through the WebSocket ("retransmitir") in place of the WebRTC
// connection the attendant gives up (she closes her side as she asks for
// it, while our frames are still going, and that leaves no error in the
// log): the screen texts go as "entradaTela", the frames as binary messages
// the attendant decodes; a refused message makes the next frame a key
// frame, so the picture recovers at once; the attendant's relayed input
// reaches the X server.
TEST(MotorWebrtcAiortc, RetransmissaoPeloWebSocketSobreviveAUmaRecusa) {
  Cenario c;
  ASSERT_TRUE(c.xlPreparar()) << c.xaLog();

  c.motor->xIniciarSessao(8, {});
  ASSERT_TRUE(c.xlConectarWebrtc(8));
  // Her side closed, ours still sending until "retransmitir" comes.
  ASSERT_TRUE(c.servidor.xlEnviarAoPar("atendente", {{"cmd", "fechar"}}));
  ASSERT_FALSE(c.xoDoPar([](const json& l) {
                  return xlEvento(l, "estado") && l.value("estado", "") == "closed";
                }).is_null());
  // A new picture for her: no piece of a frame from the channel left over.
  ASSERT_TRUE(c.servidor.xlEnviarAoPar("atendente", {{"cmd", "video"}, {"ativo", true}}));
  ASSERT_TRUE(c.servidor.xlEnviarAoCliente(
      {{"tipo", "sinalTela"}, {"chamadoId", 8}, {"dados", {{"tipo", "retransmitir"}}}}));
  const json retransmitindo = c.xoDoPar([](const json& l) {
    return xlEvento(l, "ws") && l["mensagem"]["dados"].value("tipo", "") == "retransmitindo";
  });
  ASSERT_FALSE(retransmitindo.is_null()) << c.xaLog();
  const json tela = c.xoDoPar([](const json& l) {
    return xlEvento(l, "ws") && l["mensagem"].value("tipo", "") == "entradaTela" &&
           l["mensagem"]["dados"].value("t", "") == "tela";
  });
  ASSERT_FALSE(tela.is_null()) << c.xaLog();
  EXPECT_EQ(tela["mensagem"].value("chamadoId", 0), 8);
  EXPECT_EQ(tela["mensagem"]["dados"], json({{"t", "tela"}, {"w", 640}, {"h", 480}}));

  // Frames of the channel decoded before her close may come first.
  const json primeiro = c.xoDoPar(
      [](const json& l) { return xlEvento(l, "quadro") && l.value("via", "") == "ws"; });
  ASSERT_FALSE(primeiro.is_null()) << c.xaLog();
  EXPECT_EQ(primeiro.value("chamado", 0), 8);
  EXPECT_TRUE(primeiro.value("chave", false));
  EXPECT_TRUE(xlCoresDaTela(primeiro)) << primeiro.dump();
  int quadros = 0;
  const double taxa = c.xdQuadrosPorSegundo(quadros);
  std::printf("quadros por segundo na atendente (WebSocket): %.1f\n", taxa);
  RecordProperty("quadros_por_segundo_ws", std::to_string(taxa));
  EXPECT_GE(quadros, 2);

  // One refused message: the frame is skipped whole and the next one sent
  // is a key frame; every frame decodes to the screen.
  c.recusar = 1;
  ASSERT_TRUE(c.xlEsperar([&] { return c.recusadas.load() == 1; })) << c.xaLog();
  const json depois = c.xoQuadro();
  ASSERT_FALSE(depois.is_null()) << c.xaLog();
  // A frame already on its way when the refusal happened may come first.
  json chave = depois;
  for (int i = 0; i < 3 && !chave.is_null() && !chave.value("chave", false); ++i)
    chave = c.xoQuadro();
  ASSERT_FALSE(chave.is_null());
  EXPECT_TRUE(chave.value("chave", false)) << chave.dump();
  EXPECT_TRUE(xlCoresDaTela(chave)) << chave.dump();
  const json seguinte = c.xoQuadro();
  ASSERT_FALSE(seguinte.is_null());
  EXPECT_TRUE(xlCoresDaTela(seguinte)) << seguinte.dump();
  EXPECT_EQ(c.xoErrosVideo().size(), 0u);
  EXPECT_TRUE(c.servidor
                  .xoTirarSaidaPar("atendente",
                                   [](const json& l) { return xlEvento(l, "binario_invalido"); })
                  .empty());

  // The attendant's input relayed by the server.
  ASSERT_TRUE(c.servidor.xlEnviarAoCliente({{"tipo", "entradaTela"},
                                            {"chamadoId", 8},
                                            {"dados", {{"t", "m"}, {"x", 0.75}, {"y", 0.25}}}}));
  EXPECT_TRUE(c.xlPonteiroEm(3 * kLargura / 4, kAltura / 4));
  c.motor.reset();
  const std::string log = c.xaLog();
  EXPECT_NE(log.find("tela remota: conexão fechada (a atendente pediu a retransmissão"),
            std::string::npos);
  EXPECT_EQ(log.find("[erro]"), std::string::npos) << log;
}

}  // namespace
}  // namespace vantor
