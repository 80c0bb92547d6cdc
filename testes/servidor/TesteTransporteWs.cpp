#include "servidor/TransporteWs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "testes/comum/ServidorTeste.h"

namespace vantor {
namespace {

TEST(TransporteWs, AceiteDoExemploDoProtocolo) {
  EXPECT_EQ(xaAceiteWebSocket("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
}

TEST(TransporteWs, PedidoDeUpgrade) {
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
  auto transporte = xoTransporteWsCurl(8388608, orcamento);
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
  while (recebido.empty() && turnos < 100000) {
    const LeituraWs leitura = conexao->xoLer(1000);
    ++turnos;
    ASSERT_EQ(leitura.fim, LeituraWs::Fim::aberta) << leitura.erro;
    for (const EventoWs& evento : leitura.eventos) {
      if (evento.tipo == EventoWs::Tipo::texto) recebido = evento.dados;
    }
  }
  EXPECT_EQ(recebido.size(), tamanho);
  EXPECT_GE(turnos, static_cast<int>(tamanho / orcamento));

  ASSERT_TRUE(servidor.xoComando({{"cmd", "ws_enviar"}, {"texto", R"({"tipo":"ping"})"}})
                  .value("ok", false));
  parar = true;
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(conexao->xoLer(100).eventos.empty());
}

}  // namespace
}  // namespace vantor
