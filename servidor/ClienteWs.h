#pragma once

// The program's one WebSocket connection with the support server. A thread of
// its own connects, logs the computer in with the enrolment token, watches the
// connection, reconnects after growing waits, validates every received
// message before handing it to the owner, and sends what other threads queued.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "base/Catalogo.h"
#include "base/Relogio.h"
#include "servidor/RegistrosServidor.h"
#include "servidor/TransporteWs.h"

namespace vantor {

enum class EstadoWs : int {
  parado = 0,            // no connection thread runs
  conectando = 1,        // a connection attempt is under way
  autenticando = 2,      // connected; the login went out, its answer is awaited
  autenticado = 3,       // the server accepted the login
  desconectado = 4,      // the last connection failed or ended; the next attempt waits
  ativacaoRecusada = 5,  // the server refused the token; no further attempt
};

// The state's text for the user ("?" for a value outside the enumeration).
std::string xaTextoEstadoWs(EstadoWs estado);
// {"tipo":"pong"}, the answer to the server's "ping".
std::string xaMsgPong();
// True only before the login was accepted, for an "erro" whose code is
// exactly "autenticacaoFalhou": the server refused the token.
bool xlErroCredencialRecusada(const MensagemServidor& mensagem, bool autenticado);

// The client's fixed times. The defaults are the production values; tests
// shorten them.
struct TemposWs {
  int autenticacaoMs = 15000;  // from the login to "autenticado"
  int silencioMs = 75000;      // without any received frame
  // The waits between attempts are N units plus a jitter of 0..99
  // hundredths of a unit; N starts at 1, doubles after each failure up to
  // `esperaMaxima`, and goes back to 1 after an authenticated connection.
  int unidadeEsperaMs = 1000;
  int esperaMaxima = 60;
};

class ClienteWs {
 public:
  static constexpr std::size_t kMaximoTextosEsperando = 500;  // more than this waiting: refused
  static constexpr std::size_t kMaximoBinarioPendente = 4194304;
  static constexpr std::uint64_t kLimiteMensagemRecebida = 8388608;

  // Both run on the connection thread, never under the client's lock; either
  // may be empty.
  struct Eventos {
    std::function<void(const MensagemServidor&)> aoReceberMensagem;
    std::function<void(EstadoWs, const std::string&)> aoMudarEstado;
  };

  // The server's messages are checked against `catalogo` (the systems and
  // modalities a backup may name).
  ClienteWs(std::string url, std::string token, Catalogo catalogo, Eventos eventos);
  // With other times, another transport (null: the libcurl one) and the
  // clock the time limits and the waits between attempts are measured on (it
  // must outlive the client; the libcurl transport measures on it too).
  ClienteWs(std::string url, std::string token, Catalogo catalogo, Eventos eventos, TemposWs tempos,
            std::unique_ptr<TransporteWs> transporte, Relogio& relogio);
  // Stops and joins the thread; must not run inside a callback.
  ~ClienteWs();
  ClienteWs(const ClienteWs&) = delete;
  ClienteWs& operator=(const ClienteWs&) = delete;

  // Starts the connection thread unless one was started and not joined yet
  // (a run that ended by itself stays so until xParar or a new token).
  void xIniciar();
  // Stops the thread and waits for it; the state becomes `parado` without a
  // callback. Not from inside a callback.
  void xParar();
  // Stops, wipes the old token, takes the new one and starts again.
  void xReconectarComToken(const std::string& novoToken);

  // Any thread. Queues one JSON text while authenticated; false when the
  // text is empty, the connection is not authenticated, or more than 500
  // texts already wait.
  bool xlEnviar(const std::string& texto);
  // UI thread, before xParar: waits until the texts queued so far were
  // handed to the connection, or the connection is no longer
  // authenticated, at most `milissegundos` (a last "cancelarChamado" leaves
  // before the stop); true when they were.
  bool xlAguardarTextos(int milissegundos);
  // Any thread. Queues one binary frame while authenticated; false when it
  // is empty, not authenticated, or the pending bytes would pass 4 MiB.
  bool xlEnviarBinario(std::string&& dados);

  EstadoWs xoEstado() const { return estado.load(); }

  // Bytes of binary frames queued or being sent; the owner paces on it.
  std::atomic<unsigned> pendentesBinario{0};

 private:
  friend class AcessoTesteClienteWs;

  void xLaco();
  void xSessao(ConexaoWs& conexao);
  void xProcessar(ConexaoWs& conexao, const std::string& texto);
  bool xlEnviarAgora(ConexaoWs& conexao, const std::string& dados, bool binario);
  void xMudarEstado(EstadoWs novo, const std::string& texto);
  // The drain of both queues at one turn; false when a send failed.
  bool xlDrenarFilas(ConexaoWs& conexao);
  void xPararThread();

  std::string url;
  std::string token;
  std::string textoSistema;
  std::string nomeComputador;
  const Catalogo catalogo;
  Eventos eventos;
  TemposWs tempos;
  std::unique_ptr<TransporteWs> transporte;
  Relogio& relogio;
  std::thread thread;
  std::atomic<bool> parar{false};
  std::atomic<EstadoWs> estado{EstadoWs::parado};
  std::atomic<bool> credencialRecusada{false};
  std::mutex trava;
  std::deque<std::string> filaTexto;
  // Texts taken from the queue and not yet handed to the connection, and the
  // signal that the queue drained (or the state changed).
  std::size_t textosEmEnvio = 0;
  std::condition_variable textosEnviados;
  std::deque<std::string> filaBinaria;
};

}  // namespace vantor
