#pragma once

// The WebSocket transport under vantor::ClienteWs: one connection with the
// support server, opened with libcurl (connect-only TLS on the https:// form
// of the URL, so the common TLS rules, the connect time-out and the proxy
// variables apply), our own HTTP/1.1 upgrade, and RFC 6455 frames by wslay.
// The client's logic sees only these two small interfaces; its tests run it
// over the double of testes/servidor/TransporteWsTeste.h (with a clock they
// move themselves) as well as over the real thing.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/Relogio.h"

namespace vantor {

// One complete thing that came in on the connection, in arrival order.
struct EventoWs {
  enum class Tipo { texto, binario, fechamento };
  Tipo tipo = Tipo::texto;
  std::string dados;  // the whole message for `texto`; empty otherwise
};

// What one read turn brought.
struct LeituraWs {
  enum class Fim {
    aberta,        // the connection goes on
    encerrada,     // it ended: end of stream, a read error or a protocol fault (`erro` says which)
    acimaDoLimite  // a message over the size limit arrived; the connection was closed (1009)
  };
  bool quadroRecebido = false;  // at least one frame of any kind (control frames too) arrived
  std::vector<EventoWs> eventos;
  Fim fim = Fim::aberta;
  std::string erro;
};

// One established connection, used by one thread only.
class ConexaoWs {
 public:
  virtual ~ConexaoWs() = default;
  // Sends one whole message as one frame, waiting for the socket in slices of
  // 200 ms for at most 10 s. False when it could not: `erro` holds the
  // transport's error text, or stays empty when the time ran out or a stop
  // was asked for.
  virtual bool xlEnviar(const std::string& dados, bool binario, std::string& erro) = 0;
  // Waits at most `milissegundos` for data or a wake-up (xAcordar), then reads
  // what has arrived, up to the transport's budget for one turn and never
  // past a stop request; the rest waits for the next turn, which then does
  // not wait. Protocol pings are answered here.
  virtual LeituraWs xoLer(int milissegundos) = 0;
};

// Opens connections; lives as long as its client.
class TransporteWs {
 public:
  virtual ~TransporteWs() = default;
  // Connects to a "wss://" URL and makes the upgrade. Null with `erro` set on
  // failure. `parar` is looked at during the connect (within about a second,
  // at libcurl's progress calls) and at once during the upgrade and the sends
  // (with a wake-up); a set flag aborts.
  virtual std::unique_ptr<ConexaoWs> xoConectar(const std::string& url,
                                                const std::atomic<bool>& parar,
                                                std::string& erro) = 0;
  // Any thread: a wait in xoLer or in the upgrade returns at once.
  virtual void xAcordar() = 0;
};

// The libcurl + wslay transport. Received messages longer than
// `limiteMensagem` bytes close the connection; one read turn takes at most
// `orcamentoTurno` bytes from the connection. The time limits of the upgrade
// and of each send are measured on `relogio`, which must outlive the
// transport and its connections.
inline constexpr std::size_t kOrcamentoTurnoWs = 1048576;
std::unique_ptr<TransporteWs> xoTransporteWsCurl(std::uint64_t limiteMensagem, Relogio& relogio,
                                                 std::size_t orcamentoTurno = kOrcamentoTurnoWs);

// Pieces of the upgrade, pure.

// The Sec-WebSocket-Accept value that answers a Sec-WebSocket-Key.
std::string xaAceiteWebSocket(const std::string& chave);
// The upgrade request. `autoridade` is the Host value (host, and ":port"
// when the URL names one), `alvo` the path with its query ("/" when empty).
std::string xaPedidoUpgrade(const std::string& autoridade, const std::string& alvo,
                            const std::string& chave, const std::string& agente);
// Checks the response head (status line and headers, up to the blank line,
// which may be left out): 101, "Upgrade: websocket", "Connection" with the
// "upgrade" token, the accept value for `chave`, and no extension or
// subprotocol (none was asked for). False with `erro` set otherwise.
bool xlRespostaUpgradeValida(const std::string& cabeca, const std::string& chave,
                             std::string& erro);

}  // namespace vantor
