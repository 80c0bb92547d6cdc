#pragma once

// The remote-screen engine as the aiortc tests drive it: the real WebRTC
// adaptor, capture and input injection on an X server of the test's own,
// the program's WebSocket client logged in to the local support server, and
// aiortc as the attendant behind the server's relay.

// gtest before Xlib: Xlib defines macros (None, Bool) that clash with it.
#include <gtest/gtest.h>

#include "midia/rtc/ConexaoRtcGst.h"
#include "servidor/ClienteWs.h"
#include "servidor/Mensagens.h"
#include "tela/MotorWebrtc.h"
#include "tela/x11/TelaLocalX11.h"
#include "testes/comum/LogTeste.h"
#include "testes/comum/ServidorTeste.h"
#include "testes/tela/x11/JanelaTeste.h"
#include "testes/tela/x11/XvfbProprio.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vantor::testes_tela {

using nlohmann::json;
using testes::ServidorTeste;

inline constexpr int kEspera = 30000;
inline constexpr int kLargura = 640, kAltura = 480;

inline bool xlPerto(const json& rgb, int r, int g, int b) {
  return rgb.is_array() && rgb.size() == 3 && std::abs(rgb[0].get<int>() - r) <= 24 &&
         std::abs(rgb[1].get<int>() - g) <= 24 && std::abs(rgb[2].get<int>() - b) <= 24;
}

// The red top-left quarter and blue rest of the test's screen.
inline bool xlCoresDaTela(const json& quadro) {
  return xlPerto(quadro["vermelho"], 0xE0, 0x10, 0x10) && xlPerto(quadro["azul"], 0x10, 0x40, 0xD0);
}

inline bool xlEvento(const json& linha, const std::string& ev) {
  return linha.is_object() && linha.value("ev", "") == ev;
}

// The program's side: the engine and the WebSocket client, glued the way
// the main window glues them; the client's messages are handed to the
// engine on the test's thread (the UI thread's role) while it waits.
struct Cenario {
  XvfbProprio xvfb{kLargura, kAltura};
  std::unique_ptr<JanelaTeste> janela;
  ServidorTeste servidor;
  std::unique_ptr<ClienteWs> cliente;
  std::unique_ptr<MotorWebrtc> motor;

  std::mutex mutex;
  std::deque<MensagemServidor> recebidas;
  std::vector<std::pair<std::int64_t, bool>> transmissoes;
  // Binary sends to refuse from now on (the forced refusal), and refused so far.
  std::atomic<int> recusar{0};
  std::atomic<int> recusadas{0};
  testes::MarcaLog marcaLog;
  // The attendant's peer process, as it told.
  pid_t pidAtendente = 0;

  Cenario() { marcaLog.xMarcar(); }
  ~Cenario() {
    motor.reset();
    cliente.reset();
  }

  std::string xaLog() { return marcaLog.xaTexto(); }

  // Everything up to the attendant's peer started behind the relay and the
  // client logged in; false with a gtest failure otherwise.
  bool xlPreparar() {
    EXPECT_FALSE(xvfb.xaNome().empty()) << "Xvfb não iniciou";
    if (xvfb.xaNome().empty()) return false;
    // The whole screen: red top-left quarter, blue elsewhere; it takes the keys.
    janela = std::make_unique<JanelaTeste>(xvfb.xaNome(), 0, 0, kLargura, kAltura);
    janela->xPintar(
        [](int x, int y) { return x < kLargura / 2 && y < kAltura / 2 ? 0xE01010u : 0x1040D0u; });
    EXPECT_TRUE(servidor.xlAtivo()) << servidor.xaErro();
    if (!servidor.xlAtivo()) return false;
    EXPECT_TRUE(servidor.xlLigarPar("atendente", testes::xoArgvParAiortc(),
                                    {"sinalTela", "entradaTela"}, true));
    // Python with aiortc, numpy and PyAV takes a while to start on a busy machine.
    const json pronto = servidor.xoEsperarSaidaPar("atendente", "pronto", 90000);
    EXPECT_FALSE(pronto.is_null());
    pidAtendente = pronto.is_object() ? pronto.value("pid", 0) : 0;
    EXPECT_TRUE(servidor.xlEnviarAoPar("atendente", {{"cmd", "video"}, {"ativo", true}}));

    ClienteWs::Eventos eventosWs;
    eventosWs.aoReceberMensagem = [this](const MensagemServidor& m) {
      std::lock_guard<std::mutex> t(mutex);
      recebidas.push_back(m);
    };
    cliente = std::make_unique<ClienteWs>(
        "wss://localhost:" + std::to_string(servidor.xnPorta()) + "/ws", std::string(64, 'a'),
        xoCatalogoCompilado(), std::move(eventosWs));
    ClienteWs* ws = cliente.get();

    MotorTela::Eventos eventos;
    eventos.aoSinalTela = [ws](std::int64_t chamadoId, const DadosSinal& d) {
      EXPECT_TRUE(ws->xlEnviar(xaMsgSinalTela(chamadoId, d))) << d.tipo;
    };
    eventos.aoTransmissao = [this](std::int64_t chamadoId, bool ligada) {
      std::lock_guard<std::mutex> t(mutex);
      transmissoes.emplace_back(chamadoId, ligada);
    };
    eventos.enviarBinarioWs = [this, ws](std::string&& mensagem) {
      if (recusar.load() > 0) {
        --recusar;
        ++recusadas;
        return false;
      }
      return ws->xlEnviarBinario(std::move(mensagem));
    };
    eventos.pendentesBinarioWs = [ws]() -> unsigned { return ws->pendentesBinario.load(); };
    eventos.aoEntradaTela = [ws](std::int64_t chamadoId, const std::string& json) {
      ws->xlEnviar(xaMsgEntradaTela(chamadoId, json));
    };
    AmbienteMotorTela ambiente;
    ambiente.fabrica = xoFabricaRtcGst(xoRelogioSistema());
    ambiente.tela = xoCriarTelaLocalX11(xvfb.xaNome());
    ambiente.enderecosLocais = {"127.0.0.1"};
    motor = std::make_unique<MotorWebrtc>(std::move(eventos), 15, 1500, std::move(ambiente));

    cliente->xIniciar();
    // The local server shares the machine with the peer that has just
    // started: on a busy machine a first connection may run out of time and
    // the client tries again after its waits (1, 2, 4... s), as it would
    // with the real server. The login is not what these tests look at.
    EXPECT_TRUE(xlEsperar([&] { return cliente->xoEstado() == EstadoWs::autenticado; }, 90000))
        << xaLog();
    return !::testing::Test::HasFailure();
  }

  // Hands the received messages to the engine until `condicao` holds.
  template <typename F>
  bool xlEsperar(F condicao, int ms = kEspera) {
    const auto fim = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      xEntregar();
      if (condicao()) return true;
      if (std::chrono::steady_clock::now() > fim) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  void xEntregar() {
    std::deque<MensagemServidor> lote;
    {
      std::lock_guard<std::mutex> t(mutex);
      lote.swap(recebidas);
    }
    for (const MensagemServidor& m : lote) {
      if (m.tipo == TipoMensagem::sinalTela) motor->xAoSinal(m.chamadoId, m.sinalTela);
      if (m.tipo == TipoMensagem::entradaTela)
        motor->xAoEntradaRetransmitida(m.chamadoId, m.mensagem);
    }
  }

  // The next line of the attendant's peer that satisfies `condicao`, the
  // engine served meanwhile.
  json xoDoPar(const std::function<bool(const json&)>& condicao, int ms = kEspera) {
    json achada;
    xlEsperar(
        [&] {
          achada = servidor.xoEsperarSaidaPar("atendente", condicao, 100);
          return !achada.is_null();
        },
        ms);
    return achada;
  }
  json xoQuadro(int ms = kEspera) {
    return xoDoPar([](const json& l) { return xlEvento(l, "quadro"); }, ms);
  }
  std::vector<json> xoErrosVideo() {
    return servidor.xoTirarSaidaPar("atendente",
                                    [](const json& l) { return xlEvento(l, "erro_video"); });
  }

  std::vector<std::pair<std::int64_t, bool>> xoTransmissoes() {
    std::lock_guard<std::mutex> t(mutex);
    return transmissoes;
  }

  bool xlPonteiroEm(int x, int y) {
    return xlEsperar([&] {
      Window r, f;
      int rx = -1, ry = -1, wx, wy;
      unsigned mascara;
      XQueryPointer(janela->xoDisplay(), DefaultRootWindow(janela->xoDisplay()), &r, &f, &rx, &ry,
                    &wx, &wy, &mascara);
      return std::abs(rx - x) <= 1 && std::abs(ry - y) <= 1;
    });
  }

  // The attendant says "pronto" for call `chamado`; true once the engine is
  // connected and the attendant has decoded a first frame from the channel.
  bool xlConectarWebrtc(std::int64_t chamado) {
    EXPECT_TRUE(servidor.xlEnviarAoCliente(
        {{"tipo", "sinalTela"}, {"chamadoId", chamado}, {"dados", {{"tipo", "pronto"}}}}));
    const json oferta = xoDoPar([](const json& l) {
      return xlEvento(l, "ws") && l["mensagem"]["dados"].value("tipo", "") == "oferta";
    });
    EXPECT_FALSE(oferta.is_null()) << xaLog();
    if (oferta.is_null()) return false;
    EXPECT_EQ(oferta["mensagem"].value("chamadoId", 0), chamado);
    EXPECT_TRUE(xlEsperar([&] {
      return xaLog().find("tela remota: conectada à atendente (direto)") != std::string::npos;
    })) << xaLog();
    const json primeiro = xoQuadro();
    EXPECT_FALSE(primeiro.is_null()) << xaLog();
    EXPECT_EQ(primeiro.value("via", ""), "canal");
    return !::testing::Test::HasFailure();
  }

  // The attendant's decoding pace, measured on the peer's own clock over at
  // least two seconds and at least three frames (a busy machine may take
  // far longer to decode them); logged, not asserted.
  double xdQuadrosPorSegundo(int& quadros) {
    const auto inicio = std::chrono::steady_clock::now();
    std::vector<json> lista;
    xlEsperar([&] {
      for (json& l : servidor.xoTirarSaidaPar("atendente",
                                              [](const json& l) { return xlEvento(l, "quadro"); }))
        lista.push_back(std::move(l));
      return lista.size() >= 3 && std::chrono::steady_clock::now() - inicio > std::chrono::seconds(2);
    });
    quadros = static_cast<int>(lista.size());
    if (lista.size() < 2) return 0;
    const double t = lista.back().value("t", 0.0) - lista.front().value("t", 0.0);
    return t > 0 ? (lista.size() - 1) / t : 0;
  }
};

// A picture VP8 cannot shrink: noise, different for each `semente`.
inline std::uint32_t xnRuido(int x, int y, std::uint32_t semente) {
  std::uint32_t h = static_cast<std::uint32_t>(x) * 73856093u ^
                    static_cast<std::uint32_t>(y) * 19349663u ^ semente * 83492791u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return h & 0xFFFFFFu;
}

// While the attendant is stopped the screen keeps changing, as a customer's
// does: our side sends until the buffers between us are full and then
// waits for her. Paints new noise every 300 ms until `fim` holds (the
// engine served meanwhile) or `ms` pass.
template <typename F>
bool xlMudarTelaAte(Cenario& c, F fim, int ms) {
  std::uint32_t semente = 0;
  auto pintada = std::chrono::steady_clock::now() - std::chrono::seconds(1);
  return c.xlEsperar(
      [&] {
        if (std::chrono::steady_clock::now() - pintada >= std::chrono::milliseconds(300)) {
          const std::uint32_t s = ++semente;
          c.janela->xPintar([s](int x, int y) { return xnRuido(x, y, s); });
          pintada = std::chrono::steady_clock::now();
        }
        return fim();
      },
      ms);
}

}  // namespace vantor::testes_tela
