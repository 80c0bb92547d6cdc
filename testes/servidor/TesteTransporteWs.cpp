/*
 * Checks the client's side of the WebSocket upgrade, first as plain strings and then over live
 * connections to a local server. The string tests fix the accept value, the request text and the
 * verdict on a response head, error text included. Each live test starts its own ServidorTeste,
 * steers it with xoComando and connects a curl transport to its port. One runs on the system clock
 * with a small read budget; the other gives the transport a clock that a helper thread moves while
 * xoConectar blocks.
 */
#include "servidor/TransporteWs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "servidor/Http.h"
#include "testes/comum/RelogioTeste.h"
#include "testes/comum/ServidorTeste.h"

namespace vantor {
namespace {

TEST(TransporteWs, AceiteDoExemploDoProtocolo) {
  EXPECT_EQ(xaAceiteWebSocket("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
}

TEST(TransporteWs, PedidoDeUpgrade) {
  // The whole text is compared, so header order, the CRLFs and the closing empty line all count.
  // The key goes in as given, without a check that it is well formed.
  EXPECT_EQ(xaPedidoUpgrade("localhost:8443", "/ws?a=1", "chave==", "SuporteVantor/1.2.1"),
            "GET /ws?a=1 HTTP/1.1\r\n"
            "Host: localhost:8443\r\n"
            "User-Agent: SuporteVantor/1.2.1\r\n"
            "Upgrade: websocket\r\n"
            "Connection: Upgrade\r\n"
            "Sec-WebSocket-Key: chave==\r\n"
            "Sec-WebSocket-Version: 13\r\n"
            "\r\n");
}

TEST(TransporteWs, RespostaAoUpgrade) {
  const std::string chave = "dGhlIHNhbXBsZSBub25jZQ==";
  const std::string aceite = "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n";
  struct Caso {
    std::string cabeca;
    bool valida;
    std::string erro;
  };
  // The status is judged before the headers: `1010` comes with none, yet is refused for its
  // status. It also shows that the code must end after three digits, as a prefix match would take
  // it for 101.
  const Caso casos[] = {
      {"HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n" + aceite,
       true, ""},
      // Header names and the Upgrade value in any case; Connection as a list.
      {"HTTP/1.1 101\r\nupgrade: WebSocket\r\nconnection: keep-alive, upgrade\r\n" + aceite, true,
       ""},
      {"HTTP/1.1 200 OK\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n" + aceite, false,
       "o servidor não aceitou o WebSocket (HTTP 200)"},
      {"HTTP/1.1 1010\r\n", false, "o servidor não aceitou o WebSocket (HTTP 101)"},
      {"HTTP/1.0 101\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n" + aceite, false,
       "resposta inválida ao upgrade"},
      {"lixo", false, "resposta inválida ao upgrade"},
      {"HTTP/1.1 101\r\nConnection: Upgrade\r\n" + aceite, false,
       "resposta ao upgrade sem Upgrade: websocket"},
      {"HTTP/1.1 101\r\nUpgrade: websocket\r\nConnection: close\r\n" + aceite, false,
       "resposta ao upgrade sem Upgrade: websocket"},
      {"HTTP/1.1 101\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n", false,
       "Sec-WebSocket-Accept inválido"},
      {"HTTP/1.1 101\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: "
       "s3pPLMBiTxaQ9kYGzzhZRbK+xOo\r\n",
       false, "Sec-WebSocket-Accept inválido"},
      // Two accept lines are one list, which matches no key.
      {"HTTP/1.1 101\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n" + aceite + aceite, false,
       "Sec-WebSocket-Accept inválido"},
      {"HTTP/1.1 101\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n" + aceite +
           "Sec-WebSocket-Extensions: permessage-deflate\r\n",
       false, "o servidor impôs extensão ou subprotocolo não pedido"},
      {"HTTP/1.1 101\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n" + aceite +
           "Sem dois pontos\r\n",
       false, "cabeçalho inválido na resposta ao upgrade"},
  };
  for (const Caso& caso : casos) {
    std::string erro;
    EXPECT_EQ(xlRespostaUpgradeValida(caso.cabeca, chave, erro), caso.valida) << caso.cabeca;
    EXPECT_EQ(erro, caso.erro) << caso.cabeca;
  }
}

// A server that keeps sending never holds a read turn: each takes at most its
// budget, and none reads once a stop is asked for.
TEST(TransporteWs, TurnoDeLeituraTemOrcamento) {
  testes::ServidorTeste servidor;
  ASSERT_TRUE(servidor.xlAtivo()) << servidor.xaErro();
  const std::size_t orcamento = 16384;
  auto transporte = xoTransporteWsCurl(8388608, xoRelogioSistema(), orcamento);
  std::atomic<bool> parar{false};
  std::string erro;
  auto conexao = transporte->xoConectar(
      "wss://localhost:" + std::to_string(servidor.xnPorta()) + "/ws", parar, erro);
  ASSERT_NE(conexao, nullptr) << erro;

  const std::size_t tamanho = 262144;
  ASSERT_TRUE(
      servidor.xoComando({{"cmd", "ws_enviar"}, {"texto_tamanho", tamanho}}).value("ok", false));
  std::string recebido;
  int turnos = 0;
  // A turn may read part of the message and bring no event, so an empty result is no failure. The
  // turn limit ends the loop if the text never arrives.
  while (recebido.empty() && turnos < 100000) {
    const LeituraWs leitura = conexao->xoLer(1000);
    ++turnos;
    ASSERT_EQ(leitura.fim, LeituraWs::Fim::aberta) << leitura.erro;
    for (const EventoWs& evento : leitura.eventos) {
      if (evento.tipo == EventoWs::Tipo::texto) recebido = evento.dados;
    }
  }
  EXPECT_EQ(recebido.size(), tamanho);
  // 262144 / 16384 = 16 turns at the least; fewer would mean that some turn read past its budget.
  EXPECT_GE(turnos, static_cast<int>(tamanho / orcamento));

  // Something is sent before the stop, so the empty reads below cannot be put down to a silent
  // server.
  ASSERT_TRUE(servidor.xoComando({{"cmd", "ws_enviar"}, {"texto", R"({"tipo":"ping"})"}})
                  .value("ok", false));
  // The connection still watches the flag given to xoConectar, so `parar` must outlive `conexao`;
  // being declared first, it does.
  parar = true;
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(conexao->xoLer(100).eventos.empty());
}

// The upgrade's time limit is the transport's clock's: a server that took
// the request and stays silent fails the connect as soon as that clock has
// passed the connect time, with no real wait for it.
TEST(TransporteWs, UpgradeSemRespostaEsgotaNoRelogioDado) {
  testes::ServidorTeste servidor;
  ASSERT_TRUE(servidor.xlAtivo()) << servidor.xaErro();
  ASSERT_TRUE(
      servidor.xoComando({{"cmd", "ws_configurar"}, {"upgrade", "calar"}}).value("ok", false));
  testes::RelogioTeste relogio;
  auto transporte = xoTransporteWsCurl(8388608, relogio);
  std::atomic<bool> parar{false};
  // Lets the thread leave when xoConectar returns before any upgrade was recorded; without it the
  // join would never end.
  std::atomic<bool> fim{false};
  const long prazoMs = TemposHttp{}.segundosConexao * 1000;
  // Once the request is in, the clock moves past the connect time.
  std::thread relogista([&] {
    // Time must not move before the request is recorded, or the limit could run out in an earlier
    // phase of connecting and give another error.
    for (;;) {
      if (fim.load()) return;
      for (const nlohmann::json& r : servidor.xoRecebidos()) {
        if (r.value("ws", "") == "upgrade") {
          relogio.xAvancar(prazoMs);
          return;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  std::string erro;
  const auto inicio = std::chrono::steady_clock::now();
  auto conexao = transporte->xoConectar(
      "wss://localhost:" + std::to_string(servidor.xnPorta()) + "/ws", parar, erro);
  const auto real = std::chrono::steady_clock::now() - inicio;
  fim = true;
  // Nothing between the thread's start and this join may return early, as a failed ASSERT does:
  // destroying a joinable std::thread terminates the process.
  relogista.join();
  EXPECT_EQ(conexao, nullptr);
  EXPECT_EQ(erro, "o servidor não respondeu ao upgrade");
  EXPECT_LT(real, std::chrono::milliseconds(prazoMs / 2));
}

}  // namespace
}  // namespace vantor
