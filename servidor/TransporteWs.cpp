/*
 * Opens a WebSocket client connection and exchanges messages over it: libcurl makes the TLS
 * connection and moves the bytes, this code writes the HTTP upgrade itself, and wslay handles the
 * frames. xoConectar splits the URL, connects, upgrades and hands the curl handle, with the bytes
 * already read past the answer, to a ConexaoCurl. From then on xoLer and xlEnviar drive wslay,
 * which calls back into the connection to move bytes and deliver messages. The transport lends its
 * eventfd to its connections, and they hold the stop flag and the clock by reference, so these
 * three must outlive them.
 */
#include "servidor/TransporteWs.h"

#include <curl/curl.h>
#include <openssl/evp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <wslay/wslay.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <string_view>

#include "base/Cripto.h"
#include "base/Fabrica.h"
#include "base/Texto.h"
#include "servidor/Http.h"

namespace vantor {

namespace {

// The waits for sending and for the upgrade are cut into slices of this length, so the stop flag
// is looked at again even when no wake-up arrives.
constexpr int kFatiaEnvioMs = 200;
constexpr int kPrazoEnvioMs = 10000;
constexpr int kPrazoFechamentoMs = 1000;  // for the close frame we answer or send on a fault
// Tested before each further read while the end of the header is not found, so the buffer may pass
// it by one read: at 16384 bytes another 4096 may still be added, and 20480 is then refused.
constexpr std::size_t kMaximoCabecaUpgrade = 16384;
// Fixed by RFC 6455: the server joins the same text to the key, so another value would make the
// accept check fail.
constexpr const char* kGuidWebSocket = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

// Deadlines are milliseconds of the transport's clock.
int xnRestanteMs(Relogio& relogio, std::int64_t prazo) {
  // A deadline already past gives 0 rather than a negative number, which poll would take as "wait
  // forever". The upper bound keeps the cast to int in range.
  const std::int64_t resta = prazo - relogio.xnAgoraMs();
  return resta <= 0 ? 0 : static_cast<int>(std::min<std::int64_t>(resta, 1000000));
}

std::int64_t xnPrazo(Relogio& relogio, int milissegundos) {
  return relogio.xnAgoraMs() + milissegundos;
}

// Takes whatever wake-ups are pending on the eventfd.
void xLimparDespertar(int fd) {
  // Reading an eventfd returns its counter and sets it to zero, so the next read fails and ends
  // the loop. This relies on EFD_NONBLOCK: a blocking descriptor would hang here.
  std::uint64_t valor = 0;
  while (read(fd, &valor, sizeof valor) == static_cast<ssize_t>(sizeof valor)) {
  }
}

// Waits for the socket (`eventos` POLLIN or POLLOUT) or a wake-up. True when
// the socket is ready; false on time-out, wake-up or a poll failure.
bool xlEsperarSoquete(curl_socket_t soquete, short eventos, int despertar, int milissegundos) {
  pollfd fds[2] = {{soquete, eventos, 0}, {despertar, POLLIN, 0}};
  const int n = poll(fds, 2, milissegundos);
  if (n <= 0) return false;
  // The wake-up is consumed even when the socket is ready too; left pending, it would cut the next
  // wait short.
  if ((fds[1].revents & POLLIN) != 0) xLimparDespertar(despertar);
  // An error or a hang-up counts as ready, so the caller goes on to its read or send and gets the
  // failure from there instead of waiting out its time.
  return (fds[0].revents & (eventos | POLLERR | POLLHUP)) != 0;
}

std::string xaCabecaMinuscula(std::string_view texto) {
  return xaMinusculas(xaAparar(std::string(texto)));
}

// Whether a comma-separated header value holds the token (ASCII case ignored).
bool xlTemToken(const std::string& valor, const std::string& token) {
  // `token` must be given in lower case, since only the list's items are lowered. "keep-alive,
  // Upgrade" is cut into "keep-alive" and " Upgrade"; the second, trimmed and lowered, matches
  // "upgrade". After the last item `inicio` becomes size + 1, which ends the loop.
  std::size_t inicio = 0;
  while (inicio <= valor.size()) {
    std::size_t fim = valor.find(',', inicio);
    if (fim == std::string::npos) fim = valor.size();
    if (xaCabecaMinuscula(std::string_view(valor).substr(inicio, fim - inicio)) == token)
      return true;
    inicio = fim + 1;
  }
  return false;
}

// A non-zero result makes libcurl abort the transfer, which is how a stop request ends a
// curl_easy_perform that is still connecting.
int xnProgressoConexao(void* dados, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<const std::atomic<bool>*>(dados)->load() ? 1 : 0;
}

// One upgraded connection. wslay does no I/O of its own: it asks for bytes, sends bytes and
// reports messages through the static callbacks below, which find the object again through the
// user pointer.
class ConexaoCurl final : public ConexaoWs {
 public:
  // Takes over `easy` and borrows the socket, the eventfd, the flag and the clock. xlIniciar must
  // succeed before the first xlEnviar or xoLer, because ctx_ is null until then.
  ConexaoCurl(CURL* easy, curl_socket_t soquete, int despertar, const std::atomic<bool>& parar,
              std::string sobra, std::uint64_t limite, std::size_t orcamento, Relogio& relogio)
      : easy_(easy),
        soquete_(soquete),
        despertar_(despertar),
        parar_(parar),
        sobra_(std::move(sobra)),
        limite_(limite),
        orcamento_(orcamento),
        relogio_(relogio) {}

  // No close frame is sent here. curl_easy_cleanup also closes the socket, so soquete_ must not be
  // closed separately.
  ~ConexaoCurl() override {
    if (ctx_ != nullptr) wslay_event_context_free(ctx_);
    curl_easy_cleanup(easy_);
  }

  // A copy would free the same handle and wslay context twice.
  ConexaoCurl(const ConexaoCurl&) = delete;
  ConexaoCurl& operator=(const ConexaoCurl&) = delete;

  bool xlIniciar(std::string& erro) {
    wslay_event_callbacks chamadas{};
    chamadas.recv_callback = xnReceberBytes;
    chamadas.send_callback = xnEnviarBytes;
    chamadas.genmask_callback = xnMascara;
    chamadas.on_frame_recv_start_callback = xAoIniciarQuadro;
    chamadas.on_msg_recv_callback = xAoReceberMensagem;
    // wslay keeps `this` as the user pointer, so the object must stay at its address for as long
    // as the context lives.
    if (wslay_event_context_client_init(&ctx_, &chamadas, this) != 0) {
      ctx_ = nullptr;
      erro = "sem memória para o WebSocket";
      return false;
    }
    // Past this length wslay stops reading and queues a close frame with code 1009, which xoLer
    // turns into acimaDoLimite.
    wslay_event_config_set_max_recv_msg_length(ctx_, limite_);
    return true;
  }

  bool xlEnviar(const std::string& dados, bool binario, std::string& erro) override {
    erro.clear();
    wslay_event_msg mensagem{};
    mensagem.opcode = binario ? WSLAY_BINARY_FRAME : WSLAY_TEXT_FRAME;
    mensagem.msg = reinterpret_cast<const std::uint8_t*>(dados.data());
    mensagem.msg_length = dados.size();
    const int r = wslay_event_queue_msg(ctx_, &mensagem);  // copies the bytes
    if (r != 0) {
      // wslay gives this code once a close frame is queued or sent: no message may follow it.
      erro = r == WSLAY_ERR_NO_MORE_MSG
                 ? "a conexão está sendo fechada"
                 : "mensagem recusada pelo WebSocket (" + std::to_string(r) + ")";
      return false;
    }
    // False with an empty `erro` means time-out or stop. What was not sent stays queued in wslay,
    // and a later flush goes on with it.
    return xlDescarregar(xnPrazo(relogio_, kPrazoEnvioMs), erro);
  }

  // One reading turn: waits for the socket unless bytes are known to be at hand, lets wslay
  // consume what it can, then looks at wslay's state to send what it queued and to set `fim`. An
  // empty result is normal after a time-out or a wake-up. Messages completed before a failure stay
  // in `eventos` beside the `fim` that reports it.
  LeituraWs xoLer(int milissegundos) override {
    LeituraWs leitura;
    // Bytes left by a turn that used up its budget may sit in the TLS
    // library already, where the socket's readiness does not show them.
    if (posicaoSobra_ >= sobra_.size() && !pendente_ &&
        !xlEsperarSoquete(soquete_, POLLIN, despertar_, std::max(milissegundos, 0))) {
      return leitura;
    }
    // The callbacks write into this local record while wslay_event_recv runs. The pointer is
    // cleared right after the call, so it cannot outlive the record.
    leitura_ = &leitura;
    erroLeitura_.clear();
    // Both are reset before reading; xnReceberBytes raises pendente_ again if this turn also stops
    // early.
    lidosTurno_ = 0;
    pendente_ = false;
    // Returns 0 when a callback reported WOULDBLOCK, so a non-zero result is a real failure and
    // not a lack of data.
    const int r = wslay_event_recv(ctx_);
    leitura_ = nullptr;
    std::string erro;
    if (r != 0) {
      leitura.fim = LeituraWs::Fim::encerrada;
      leitura.erro = !erroLeitura_.empty()
                         ? erroLeitura_
                         : "falha do WebSocket ao ler (" + std::to_string(r) + ")";
    } else if (wslay_event_get_close_received(ctx_) != 0) {
      // The server's close is tested before the read-enabled state, because wslay also stops
      // reading after a close and it would pass for an invalid frame. `fim` is not set here: the
      // caller learns of it from the fechamento event. Whether our answer gets out makes no
      // difference to the result.
      xlDescarregar(xnPrazo(relogio_, kPrazoFechamentoMs), erro);  // our answering close frame
    } else if (wslay_event_get_read_enabled(ctx_) == 0) {
      // wslay stopped reading and queued a close frame: a message over the
      // limit (1009), or a frame that breaks the protocol or a text that is
      // not UTF-8 (1002, 1007). The code is known once the frame is sent.
      xlDescarregar(xnPrazo(relogio_, kPrazoFechamentoMs), erro);
      const unsigned codigo = wslay_event_get_status_code_sent(ctx_);
      if (codigo == WSLAY_CODE_MESSAGE_TOO_BIG) {
        // Kept apart from encerrada and without a text in `erro`, so the caller can tell an
        // oversized message from a broken connection.
        leitura.fim = LeituraWs::Fim::acimaDoLimite;
      } else {
        leitura.fim = LeituraWs::Fim::encerrada;
        leitura.erro =
            "quadro inválido recebido do servidor (fechamento " + std::to_string(codigo) + ")";
      }
    } else if (wslay_event_want_write(ctx_) != 0) {
      // The pong that answers a protocol ping.
      if (!xlDescarregar(xnPrazo(relogio_, kPrazoEnvioMs), erro)) {
        leitura.fim = LeituraWs::Fim::encerrada;
        leitura.erro = erro.empty() ? "tempo esgotado ao responder ping" : erro;
      }
    }
    return leitura;
  }

 private:
  // Sends what wslay holds, waiting for the socket in slices until the
  // deadline. `erro` stays empty on time-out or stop.
  bool xlDescarregar(std::int64_t prazo, std::string& erro) {
    // wslay_event_send also returns 0 when the socket takes no more, so what is left is asked
    // again after each call. The stop flag is read after the first attempt: even while stopping, a
    // frame that fits the socket's buffer still goes out.
    while (wslay_event_want_write(ctx_) != 0) {
      erroEnvio_.clear();
      if (wslay_event_send(ctx_) != 0) {
        erro = !erroEnvio_.empty() ? erroEnvio_ : "falha do WebSocket ao enviar";
        return false;
      }
      if (wslay_event_want_write(ctx_) == 0) break;
      if (parar_.load()) return false;
      const int resta = xnRestanteMs(relogio_, prazo);
      if (resta <= 0) return false;
      // The result is ignored on purpose: ready, timed out or woken, the loop tries again and
      // checks the flag and the deadline itself.
      xlEsperarSoquete(soquete_, POLLOUT, despertar_, std::min(resta, kFatiaEnvioMs));
    }
    return true;
  }

  // Gives wslay its next bytes: a count, or -1 with the wslay error set. WOULDBLOCK ends the turn
  // and keeps a partly read frame for the next one; CALLBACK_FAILURE ends the connection.
  static ssize_t xnReceberBytes(wslay_event_context_ptr ctx, std::uint8_t* buffer,
                                std::size_t tamanho, int, void* dados) {
    auto* c = static_cast<ConexaoCurl*>(dados);
    // Bytes that came with the upgrade's answer go first.
    if (c->posicaoSobra_ < c->sobra_.size()) {
      // These bytes do not count towards the turn's budget. With 10 left and room for 4, three
      // calls give 4, 4 and 2.
      const std::size_t n = std::min(tamanho, c->sobra_.size() - c->posicaoSobra_);
      std::memcpy(buffer, c->sobra_.data() + c->posicaoSobra_, n);
      c->posicaoSobra_ += n;
      return static_cast<ssize_t>(n);
    }
    // One turn reads at most its budget, and nothing once a stop is asked
    // for: a server that keeps sending never holds the thread.
    if (c->lidosTurno_ >= c->orcamento_ || c->parar_.load()) {
      // Tells the next xoLer to skip its wait, since the data left behind may no longer show on
      // the socket.
      c->pendente_ = true;
      wslay_event_set_error(ctx, WSLAY_ERR_WOULDBLOCK);
      return -1;
    }
    std::size_t lidos = 0;
    // The request is cut to what is left of the budget: with a budget of 100 and buffers of 64,
    // the calls ask for 64 and then at most 36.
    const CURLcode r =
        curl_easy_recv(c->easy_, buffer, std::min(tamanho, c->orcamento_ - c->lidosTurno_), &lidos);
    // Here the connection is drained, so pendente_ stays false and the next turn may wait on the
    // socket.
    if (r == CURLE_AGAIN) {
      wslay_event_set_error(ctx, WSLAY_ERR_WOULDBLOCK);
      return -1;
    }
    // Success with zero bytes is how libcurl reports that the other side closed the connection.
    if (r != CURLE_OK || lidos == 0) {
      c->erroLeitura_ = r != CURLE_OK ? curl_easy_strerror(r) : "o servidor encerrou a conexão";
      wslay_event_set_error(ctx, WSLAY_ERR_CALLBACK_FAILURE);
      return -1;
    }
    c->lidosTurno_ += lidos;
    return static_cast<ssize_t>(lidos);
  }

  static ssize_t xnEnviarBytes(wslay_event_context_ptr ctx, const std::uint8_t* dados,
                               std::size_t tamanho, int, void* usuario) {
    auto* c = static_cast<ConexaoCurl*>(usuario);
    std::size_t enviados = 0;
    const CURLcode r = curl_easy_send(c->easy_, dados, tamanho, &enviados);
    if (r == CURLE_AGAIN) {
      // Bytes already taken must be reported, or wslay would send them a second time and the
      // server would lose the frame boundaries.
      if (enviados > 0) return static_cast<ssize_t>(enviados);
      wslay_event_set_error(ctx, WSLAY_ERR_WOULDBLOCK);
      return -1;
    }
    if (r != CURLE_OK) {
      c->erroEnvio_ = curl_easy_strerror(r);
      wslay_event_set_error(ctx, WSLAY_ERR_CALLBACK_FAILURE);
      return -1;
    }
    return static_cast<ssize_t>(enviados);
  }

  // RFC 6455 asks for an unpredictable mask on each client frame, so when no random bytes can be
  // had the send fails instead of going out with a fixed mask.
  static int xnMascara(wslay_event_context_ptr ctx, std::uint8_t* buffer, std::size_t tamanho,
                       void*) {
    if (!xlBytesAleatorios(buffer, static_cast<unsigned int>(tamanho))) {
      wslay_event_set_error(ctx, WSLAY_ERR_CALLBACK_FAILURE);
      return -1;
    }
    return 0;
  }

  static void xAoIniciarQuadro(wslay_event_context_ptr, const wslay_event_on_frame_recv_start_arg*,
                               void* usuario) {
    auto* c = static_cast<ConexaoCurl*>(usuario);
    // Set at the start of a frame of whatever kind, so a ping or one piece of a long message
    // already shows that the server is alive, before a message is complete.
    if (c->leitura_ != nullptr) c->leitura_->quadroRecebido = true;
  }

  static void xAoReceberMensagem(wslay_event_context_ptr, const wslay_event_on_msg_recv_arg* arg,
                                 void* usuario) {
    auto* c = static_cast<ConexaoCurl*>(usuario);
    if (c->leitura_ == nullptr) return;
    EventoWs evento;
    // wslay joins fragments first, so each call brings a whole message. Text is copied because
    // arg->msg is valid during the callback only. Of a binary or close message just the kind is
    // passed on, and `dados` stays empty.
    switch (arg->opcode) {
      case WSLAY_TEXT_FRAME:
        evento.tipo = EventoWs::Tipo::texto;
        evento.dados.assign(reinterpret_cast<const char*>(arg->msg), arg->msg_length);
        break;
      case WSLAY_BINARY_FRAME:
        evento.tipo = EventoWs::Tipo::binario;
        break;
      case WSLAY_CONNECTION_CLOSE:
        evento.tipo = EventoWs::Tipo::fechamento;
        break;
      default:
        return;  // ping (wslay queues the pong) and pong
    }
    c->leitura_->eventos.push_back(std::move(evento));
  }

  CURL* easy_;
  curl_socket_t soquete_;
  int despertar_;
  const std::atomic<bool>& parar_;
  // Not shortened as it is consumed: posicaoSobra_ advances over it, and reading turns to the
  // connection once that reaches the end.
  std::string sobra_;
  std::size_t posicaoSobra_ = 0;
  std::uint64_t limite_;
  std::size_t orcamento_;
  Relogio& relogio_;
  std::size_t lidosTurno_ = 0;  // bytes taken from the connection in this turn
  bool pendente_ = false;       // the last turn stopped before the connection was drained
  wslay_event_context_ptr ctx_ = nullptr;
  LeituraWs* leitura_ = nullptr;  // the read in progress
  std::string erroLeitura_;
  std::string erroEnvio_;
};

// Frees the handle unless it was handed on.
struct GuardaEasy {
  CURL* easy = nullptr;
  ~GuardaEasy() {
    if (easy != nullptr) curl_easy_cleanup(easy);
  }
};

// The URL in the forms the connection needs: `https` for libcurl, `autoridade` for the Host header
// and `alvo` for the request line. Path /canal with query a=1 gives the target "/canal?a=1"; a
// port named in the URL is joined to the host with a colon.
struct PartesUrl {
  std::string https;
  std::string autoridade;
  std::string alvo;
};

// The scheme is matched without regard to case and replaced by https, so that libcurl treats the
// address as an ordinary TLS one. `partes` may be partly written when the result is false.
bool xlPartesUrl(const std::string& url, PartesUrl& partes) {
  if (url.size() < 6 || xaMinusculas(url.substr(0, 6)) != "wss://") return false;
  partes.https = "https://" + url.substr(6);
  CURLU* u = curl_url();
  if (u == nullptr) return false;
  bool ok = curl_url_set(u, CURLUPART_URL, partes.https.c_str(), 0) == CURLUE_OK;
  // They start as null because the curl_free calls below run on the failure path too, and
  // curl_free accepts null.
  char* host = nullptr;
  char* porta = nullptr;
  char* caminho = nullptr;
  char* consulta = nullptr;
  ok = ok && curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK;
  if (ok) {
    curl_url_get(u, CURLUPART_PORT, &porta, 0);  // absent when the URL names none
    curl_url_get(u, CURLUPART_PATH, &caminho, 0);
    curl_url_get(u, CURLUPART_QUERY, &consulta, 0);
    partes.autoridade = host;
    if (porta != nullptr) partes.autoridade.append(":").append(porta);
    // An empty path becomes "/", since the request line needs a target.
    partes.alvo = (caminho != nullptr && caminho[0] != '\0') ? caminho : "/";
    if (consulta != nullptr && consulta[0] != '\0') partes.alvo += "?" + std::string(consulta);
  }
  curl_free(host);
  curl_free(porta);
  curl_free(caminho);
  curl_free(consulta);
  curl_url_cleanup(u);
  return ok;
}

class TransporteCurl final : public TransporteWs {
 public:
  // EFD_NONBLOCK is what lets xLimparDespertar end its loop; EFD_CLOEXEC keeps the descriptor out
  // of programs started by exec. A failed eventfd leaves -1, which xoConectar reports.
  TransporteCurl(std::uint64_t limite, std::size_t orcamento, Relogio& relogio)
      : limite_(limite),
        orcamento_(orcamento),
        relogio_(relogio),
        despertar_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
  ~TransporteCurl() override {
    if (despertar_ >= 0) close(despertar_);
  }
  TransporteCurl(const TransporteCurl&) = delete;
  TransporteCurl& operator=(const TransporteCurl&) = delete;

  // May be called from another thread while one waits in poll. Calls made before the waiter reads
  // add up in the counter and give one wake-up. To stop a connection, set the flag before calling
  // this: a thread woken first would see no stop and could wait again.
  void xAcordar() override {
    const std::uint64_t um = 1;
    if (despertar_ >= 0) {
      [[maybe_unused]] const ssize_t n =
          write(despertar_, &um, sizeof um);  // full counter: a wake-up is pending anyway
    }
  }

  std::unique_ptr<ConexaoWs> xoConectar(const std::string& url, const std::atomic<bool>& parar,
                                        std::string& erro) override {
    if (despertar_ < 0) {
      erro = "eventfd indisponível";
      return nullptr;
    }
    PartesUrl partes;
    if (!xlPartesUrl(url, partes)) {
      erro = "URL do WebSocket inválida";
      return nullptr;
    }
    // Frees the handle on each early return below, until the connection takes it over.
    GuardaEasy guarda{curl_easy_init()};
    CURL* easy = guarda.easy;
    if (easy == nullptr) {
      erro = "falha ao iniciar libcurl";
      return nullptr;
    }
    // Comes before the connection is made: a handle that could not be given its security settings
    // is dropped without being used.
    if (!xlConfigurarSegurancaCurl(easy, "wss")) {
      erro = kErroSegurancaCurl;
      return nullptr;
    }
    curl_easy_setopt(easy, CURLOPT_URL, partes.https.c_str());
    // Makes perform return once the connection and TLS are ready, without sending a request;
    // curl_easy_send and curl_easy_recv then work on the handle.
    curl_easy_setopt(easy, CURLOPT_CONNECT_ONLY, 1L);
    // The upgrade is an HTTP/1.1 exchange written as text, so HTTP/2 must not be negotiated during
    // the TLS handshake.
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    // libcurl does not call the progress function while NOPROGRESS is on, and the stop flag would
    // then go unseen during the connect.
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, xnProgressoConexao);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &parar);
    const CURLcode r = curl_easy_perform(easy);
    if (r != CURLE_OK) {
      erro = curl_easy_strerror(r);
      return nullptr;
    }
    // Used for waiting in poll; reads and writes still go through libcurl, which owns the socket
    // and the TLS state.
    curl_socket_t soquete = CURL_SOCKET_BAD;
    if (curl_easy_getinfo(easy, CURLINFO_ACTIVESOCKET, &soquete) != CURLE_OK ||
        soquete == CURL_SOCKET_BAD) {
      erro = "socket da conexão desconhecido";
      return nullptr;
    }
    std::string sobra;
    if (!xlFazerUpgrade(easy, soquete, partes, parar, sobra, erro)) return nullptr;
    auto conexao = std::make_unique<ConexaoCurl>(easy, soquete, despertar_, parar, std::move(sobra),
                                                 limite_, orcamento_, relogio_);
    // Released after the object exists, so an exception from make_unique still leaves the handle
    // to the guard. If xlIniciar fails next, the connection's destructor frees it.
    guarda.easy = nullptr;  // the connection owns it now
    if (!conexao->xlIniciar(erro)) return nullptr;
    return conexao;
  }

 private:
  // Sends the upgrade request and reads until the blank line that ends the answer's header. The
  // socket does not block, so both loops try first and wait in slices when libcurl answers
  // CURLE_AGAIN.
  bool xlFazerUpgrade(CURL* easy, curl_socket_t soquete, const PartesUrl& partes,
                      const std::atomic<bool>& parar, std::string& sobra, std::string& erro) {
    // RFC 6455 asks for a fresh 16-byte value per connection; in base64 it makes a key of 24
    // characters.
    unsigned char aleatorios[16];
    if (!xlBytesAleatorios(aleatorios, sizeof aleatorios)) {
      erro = "sem bytes aleatórios para a chave do WebSocket";
      return false;
    }
    const std::string chave = xaBase64Codificar(
        std::string(reinterpret_cast<const char*>(aleatorios), sizeof aleatorios));
    const std::string pedido = xaPedidoUpgrade(partes.autoridade, partes.alvo, chave,
                                               xaIdentificadorApp() + "/" + kVersaoApp);
    // One deadline for both halves: time spent sending the request is taken from the wait for the
    // answer.
    const std::int64_t prazo =
        xnPrazo(relogio_, static_cast<int>(TemposHttp{}.segundosConexao * 1000));

    std::size_t feito = 0;
    while (feito < pedido.size()) {
      if (parar.load()) {
        erro = "interrompido";
        return false;
      }
      std::size_t n = 0;
      const CURLcode r = curl_easy_send(easy, pedido.data() + feito, pedido.size() - feito, &n);
      // A send may take part of the request, so the next one starts at this offset: after 200 of
      // 300 bytes, the last 100 are offered.
      feito += n;
      if (r == CURLE_AGAIN) {
        if (xnRestanteMs(relogio_, prazo) <= 0) {
          erro = "tempo esgotado ao enviar o pedido de upgrade";
          return false;
        }
        xlEsperarSoquete(soquete, POLLOUT, despertar_,
                         std::min(xnRestanteMs(relogio_, prazo), kFatiaEnvioMs));
      } else if (r != CURLE_OK) {
        erro = curl_easy_strerror(r);
        return false;
      }
    }

    std::string recebido;
    for (;;) {
      // Searched from the start on each pass, because the four bytes may be split between two
      // reads.
      const std::size_t fimCabeca = recebido.find("\r\n\r\n");
      if (fimCabeca != std::string::npos) {
        // The server may send its first frames together with the answer. These bytes have left the
        // socket already and would be lost if they were not handed to the connection. With the
        // blank line found at 200, the header is bytes 0 to 201, its last CRLF included, and the
        // rest starts at 204.
        sobra = recebido.substr(fimCabeca + 4);
        return xlRespostaUpgradeValida(recebido.substr(0, fimCabeca + 2), chave, erro);
      }
      if (recebido.size() > kMaximoCabecaUpgrade) {
        erro = "resposta do upgrade grande demais";
        return false;
      }
      if (parar.load()) {
        erro = "interrompido";
        return false;
      }
      char buffer[4096];
      std::size_t n = 0;
      const CURLcode r = curl_easy_recv(easy, buffer, sizeof buffer, &n);
      if (r == CURLE_AGAIN) {
        if (xnRestanteMs(relogio_, prazo) <= 0) {
          erro = "o servidor não respondeu ao upgrade";
          return false;
        }
        xlEsperarSoquete(soquete, POLLIN, despertar_,
                         std::min(xnRestanteMs(relogio_, prazo), kFatiaEnvioMs));
      } else if (r != CURLE_OK) {
        erro = curl_easy_strerror(r);
        return false;
      } else if (n == 0) {
        erro = "o servidor fechou a conexão durante o upgrade";
        return false;
      } else {
        recebido.append(buffer, n);
      }
    }
  }

  std::uint64_t limite_;
  std::size_t orcamento_;
  Relogio& relogio_;
  int despertar_;
};

}  // namespace

std::unique_ptr<TransporteWs> xoTransporteWsCurl(std::uint64_t limiteMensagem, Relogio& relogio,
                                                 std::size_t orcamentoTurno) {
  // With a budget of 0 each turn would stop before its first read from the connection and mark
  // itself pending, so the caller would spin without receiving anything.
  return std::make_unique<TransporteCurl>(limiteMensagem, std::max<std::size_t>(orcamentoTurno, 1),
                                          relogio);
}

// The proof that the server understood the request: SHA-1 of key and GUID, 20 bytes, written as 28
// base64 characters.
std::string xaAceiteWebSocket(const std::string& chave) {
  const std::string entrada = chave + kGuidWebSocket;
  unsigned char resumo[EVP_MAX_MD_SIZE];
  unsigned int tamanho = 0;
  if (EVP_Digest(entrada.data(), entrada.size(), resumo, &tamanho, EVP_sha1(), nullptr) != 1)
    return "";
  return xaBase64Codificar(std::string(reinterpret_cast<const char*>(resumo), tamanho));
}

// Offers no extension and no subprotocol, which is why xlRespostaUpgradeValida refuses an answer
// that names one. The blank line at the end closes the request.
std::string xaPedidoUpgrade(const std::string& autoridade, const std::string& alvo,
                            const std::string& chave, const std::string& agente) {
  return "GET " + alvo + " HTTP/1.1\r\n" + "Host: " + autoridade + "\r\n" +
         "User-Agent: " + agente + "\r\n" +
         "Upgrade: websocket\r\n"
         "Connection: Upgrade\r\n"
         "Sec-WebSocket-Key: " +
         chave + "\r\n" +
         "Sec-WebSocket-Version: 13\r\n"
         "\r\n";
}

// `cabeca` is the status line and the headers, each with its CRLF, without the final blank line.
// `chave` must be the key sent in this connection's request.
bool xlRespostaUpgradeValida(const std::string& cabeca, const std::string& chave,
                             std::string& erro) {
  std::size_t fimLinha = cabeca.find("\r\n");
  const std::string status = cabeca.substr(0, fimLinha);
  // "HTTP/1.1 " takes 9 characters and the code 3, so 12 is the shortest usable line, and it keeps
  // the substr(9, 3) below in range.
  if (!xlComecaCom(status, "HTTP/1.1 ") || status.size() < 12) {
    erro = "resposta inválida ao upgrade";
    return false;
  }
  // The character after the code must be a space, so "HTTP/1.1 1010" is not taken for 101; a line
  // that ends right after the code is accepted.
  if (status.substr(9, 3) != "101" || (status.size() > 12 && status[12] != ' ')) {
    erro = "o servidor não aceitou o WebSocket (HTTP " + status.substr(9, 3) + ")";
    return false;
  }
  std::map<std::string, std::string> cabecalhos;
  while (fimLinha != std::string::npos && fimLinha + 2 < cabeca.size()) {
    const std::size_t inicio = fimLinha + 2;
    fimLinha = cabeca.find("\r\n", inicio);
    const std::string linha = cabeca.substr(
        inicio, fimLinha == std::string::npos ? std::string::npos : fimLinha - inicio);
    if (linha.empty()) break;
    const std::size_t doisPontos = linha.find(':');
    if (doisPontos == std::string::npos) {
      erro = "cabeçalho inválido na resposta ao upgrade";
      return false;
    }
    // Header names ignore case, so the lowered name is the map's key and the lookups below use
    // lower case.
    const std::string nome = xaCabecaMinuscula(std::string_view(linha).substr(0, doisPontos));
    const std::string valor = xaAparar(linha.substr(doisPontos + 1));
    auto [posicao, novo] = cabecalhos.emplace(nome, valor);
    if (!novo) posicao->second += "," + valor;  // repeated header: one comma-separated list
  }
  auto valor = [&](const char* nome) {
    const auto achado = cabecalhos.find(nome);
    return achado == cabecalhos.end() ? std::string() : achado->second;
  };
  // A missing header reads as "" and fails here. Upgrade must be exactly one value, while
  // Connection is a list that may hold other tokens beside "upgrade".
  if (xaMinusculas(valor("upgrade")) != "websocket" ||
      !xlTemToken(valor("connection"), "upgrade")) {
    erro = "resposta ao upgrade sem Upgrade: websocket";
    return false;
  }
  // Compared exactly, since upper and lower case are different digits in base64.
  if (valor("sec-websocket-accept") != xaAceiteWebSocket(chave)) {
    erro = "Sec-WebSocket-Accept inválido";
    return false;
  }
  // The name alone is enough to refuse, even with an empty value: wslay would read frames without
  // knowing what an extension changed in them.
  if (cabecalhos.count("sec-websocket-extensions") != 0 ||
      cabecalhos.count("sec-websocket-protocol") != 0) {
    erro = "o servidor impôs extensão ou subprotocolo não pedido";
    return false;
  }
  return true;
}

}  // namespace vantor
