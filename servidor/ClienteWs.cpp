/*
 * Runs a connect, session, wait cycle on one thread while other threads only queue data and wake
 * the transport. xLaco owns the cycle and the growing waits; xSessao logs in, then alternates
 * between draining the queues and reading, and passes each received text to xProcessar, which
 * validates it and moves the state. The queues and the state changes that open or close them share
 * one mutex, while callbacks and network sends run outside it. Stopping means setting the flag,
 * waking the transport and joining, and the token is replaced or wiped only after that join.
 */
#include "servidor/ClienteWs.h"

#include <string.h>  // explicit_bzero

#include <algorithm>
#include <chrono>
#include <utility>

#include "base/Cripto.h"
#include "base/Fabrica.h"
#include "base/Log.h"
#include "base/Sistema.h"
#include "servidor/Http.h"
#include "servidor/Mensagens.h"
#include "servidor/ValidacaoMensagens.h"

namespace vantor {

namespace {

// Longest wait on the socket per turn. Data, queued sends and stop requests
// wake the wait at once; otherwise a turn sleeps until the next time limit
// falls due, so an idle connection costs a wake-up only now and then.
constexpr std::int64_t kEsperaMaximaTurnoMs = 10000;

// The wait of one read turn: none with sends queued, else until just past
// `limite` (a limit counts as passed once exceeded), at least 1 ms.
int xnEsperaTurno(bool filasVazias, std::int64_t limite, std::int64_t agora) {
  if (!filasVazias) return 0;
  // With the limit at 15000 and the clock at 14990 the wait is 11 ms, so the caller's strict
  // "greater than" test holds on waking. A limit already passed gives 1, a distant one 10000.
  return static_cast<int>(std::clamp<std::int64_t>(limite - agora + 1, 1, kEsperaMaximaTurnoMs));
}

}  // namespace

std::string xaTextoEstadoWs(EstadoWs estado) {
  switch (estado) {
    case EstadoWs::parado:
      return "parado";
    case EstadoWs::conectando:
      return "conectando";
    case EstadoWs::autenticando:
      return "conectado (autenticando)";
    case EstadoWs::autenticado:
      return "conectado e autenticado";
    case EstadoWs::desconectado:
      return "desconectado";
    case EstadoWs::ativacaoRecusada:
      return "ativação recusada pelo servidor";
  }
  return "?";
}

std::string xaMsgPong() { return R"({"tipo":"pong"})"; }

// After the login the same error code is an ordinary message and reaches the owner through
// xProcessar.
bool xlErroCredencialRecusada(const MensagemServidor& mensagem, bool autenticado) {
  return !autenticado && mensagem.tipo == TipoMensagem::erro &&
         mensagem.codigo == "autenticacaoFalhou";
}

ClienteWs::ClienteWs(std::string url, std::string token, Catalogo catalogo, Eventos eventos)
    : ClienteWs(std::move(url), std::move(token), std::move(catalogo), std::move(eventos),
                TemposWs{}, nullptr, xoRelogioSistema()) {}

ClienteWs::ClienteWs(std::string urlWs, std::string tokenInicial, Catalogo catalogoSistemas,
                     Eventos chamadas, TemposWs temposWs,
                     std::unique_ptr<TransporteWs> transporteWs, Relogio& relogioWs)
    : url(std::move(urlWs)),
      token(std::move(tokenInicial)),
      textoSistema(xoVersaoSistema().texto),
      nomeComputador(xaNomeComputador()),
      catalogo(std::move(catalogoSistemas)),
      eventos(std::move(chamadas)),
      tempos(temposWs),
      transporte(transporteWs != nullptr ? std::move(transporteWs)
                                         : xoTransporteWsCurl(kLimiteMensagemRecebida, relogioWs)),
      relogio(relogioWs) {}

ClienteWs::~ClienteWs() {
  // The join comes first because the connection thread reads the token while logging in.
  xPararThread();
  explicit_bzero(token.data(), token.size());
}

// The flag is set before the wake-up so that the woken thread finds it and leaves. The state is
// stored directly, after the join, which is why the owner gets no callback for it.
void ClienteWs::xPararThread() {
  parar = true;
  transporte->xAcordar();
  if (thread.joinable()) thread.join();
  estado = EstadoWs::parado;
}

void ClienteWs::xIniciar() {
  if (thread.joinable()) return;
  // Both flags are cleared before the thread exists; a leftover `parar` would end its loop at
  // once, and a leftover refusal would end the first session as refused.
  parar = false;
  credencialRecusada = false;
  // A thread of its own: it blocks on the socket and waits between reconnections.
  thread = std::thread([this] { xLaco(); });
}

void ClienteWs::xParar() { xPararThread(); }

void ClienteWs::xReconectarComToken(const std::string& novoToken) {
  xPararThread();
  explicit_bzero(token.data(), token.size());
  token = novoToken;
  xIniciar();
}

// The state is looked at under the lock: the connection thread leaves
// `autenticado` and empties the queues under it too, so nothing queued for an
// ended connection waits for the next one.
bool ClienteWs::xlEnviar(const std::string& texto) {
  if (texto.empty()) return false;
  {
    std::lock_guard<std::mutex> guarda(trava);
    if (estado.load() != EstadoWs::autenticado || filaTexto.size() > kMaximoTextosEsperando)
      return false;
    filaTexto.push_back(texto);
  }
  transporte->xAcordar();
  return true;
}

// The buffer is moved from only on success, so after a refusal the caller still holds its bytes.
bool ClienteWs::xlEnviarBinario(std::string&& dados) {
  if (dados.empty()) return false;
  {
    std::lock_guard<std::mutex> guarda(trava);
    // Checked and added under one lock, so senders on several threads never
    // pass the limit together.
    if (estado.load() != EstadoWs::autenticado ||
        static_cast<std::uint64_t>(pendentesBinario.load()) + dados.size() >
            kMaximoBinarioPendente) {
      return false;
    }
    // Counted in the same locked step that queues the frame. With 4194000 bytes pending a frame of
    // 304 still fits and one of 305 is refused.
    pendentesBinario += static_cast<unsigned>(dados.size());
    filaBinaria.push_back(std::move(dados));
  }
  transporte->xAcordar();
  return true;
}

// The lock covers only the store and is released before the callback, which may itself call
// xlEnviar and take it again. The notification lets xlAguardarTextos notice a connection that is
// no longer authenticated.
void ClienteWs::xMudarEstado(EstadoWs novo, const std::string& texto) {
  {
    std::lock_guard<std::mutex> guarda(trava);
    estado = novo;
  }
  textosEnviados.notify_all();
  if (eventos.aoMudarEstado) eventos.aoMudarEstado(novo, texto);
}

void ClienteWs::xLaco() {
  if (!xlCurlSuportaWebSocket()) {
    xLogErro("libcurl sem suporte a WebSocket (precisa >= 8.11 com wss): " + xaVersaoCurl());
    xMudarEstado(EstadoWs::desconectado, "libcurl sem suporte a WebSocket");
    // The thread ends here without a retry but stays joinable, so xIniciar does nothing until
    // xParar or a new token joins it.
    return;
  }
  int espera = 1;
  while (!parar.load()) {
    xMudarEstado(EstadoWs::conectando, "");
    std::string erro;
    std::unique_ptr<ConexaoWs> conexao = transporte->xoConectar(url, parar, erro);
    if (conexao == nullptr) {
      if (!parar.load()) xLogAviso("WebSocket: falha ao conectar: " + erro);
    } else {
      xSessao(*conexao);
      conexao.reset();
      // A refused token leaves the loop before the retry wait.
      if (credencialRecusada.load()) {
        xMudarEstado(EstadoWs::ativacaoRecusada, "");
        return;
      }
      // Read before the block below turns `autenticado` into `desconectado`; later, a good session
      // could not be told from a failed one and the wait would keep growing.
      if (estado.load() == EstadoWs::autenticado) espera = 1;
    }
    {
      // Whatever was queued and not sent is dropped with the connection, and
      // no send is taken from here until the next login.
      std::lock_guard<std::mutex> guarda(trava);
      if (estado.load() == EstadoWs::autenticado) estado = EstadoWs::desconectado;
      filaTexto.clear();
      filaBinaria.clear();
      pendentesBinario = 0;
    }
    textosEnviados.notify_all();
    if (parar.load()) break;
    xMudarEstado(EstadoWs::desconectado, "nova tentativa em " + std::to_string(espera) + " s");
    unsigned char b = 0;
    if (!xlBytesAleatorios(&b, 1)) b = 0;
    const long long unidade = tempos.unidadeEsperaMs;
    // The jitter spreads out the attempts. With espera 4, a unit of 1000 ms and b = 250 the wait
    // is 4000 + 50 * 1000 / 100 = 4500 ms.
    const long long ms = espera * unidade + (b % 100) * unidade / 100;
    relogio.xEsperar(static_cast<int>(std::min<long long>(ms, 0x7fffffff)), parar);
    // Doubled after use and capped, so by default the failures wait 1, 2, 4, 8, 16, 32 and then 60
    // units.
    espera = std::min(espera * 2, std::max(tempos.esperaMaxima, 1));
  }
  xMudarEstado(EstadoWs::parado, "");
}

// Returns on a stop, a refused token, a passed time limit, a failed send or an ended connection.
// It leaves the state as it was, for xLaco to judge the session by.
void ClienteWs::xSessao(ConexaoWs& conexao) {
  xMudarEstado(EstadoWs::autenticando, "");
  const std::string login = xaMsgAutenticarCliente(token, kVersaoApp, textoSistema, nomeComputador);
  if (login.empty() || !xlEnviarAgora(conexao, login, false)) {
    xLogErro("WebSocket: não foi possível enviar autenticarCliente");
    return;
  }
  const std::int64_t inicio = relogio.xnAgoraMs();
  std::int64_t ultimoQuadro = inicio;
  for (;;) {
    if (parar.load()) return;
    if (estado.load() != EstadoWs::autenticado) {
      // Measured from the login and not from the last frame, so pings from the server do not
      // extend it.
      if (relogio.xnAgoraMs() - inicio > tempos.autenticacaoMs) {
        xLogAviso("WebSocket: servidor não confirmou a autenticação");
        return;
      }
    } else if (!xlDrenarFilas(conexao)) {
      return;
    }
    if (relogio.xnAgoraMs() - ultimoQuadro > tempos.silencioMs) {
      xLogAviso("WebSocket: sem dados do servidor; reconectando");
      return;
    }
    bool filasVazias;
    {
      std::lock_guard<std::mutex> guarda(trava);
      filasVazias = filaTexto.empty() && filaBinaria.empty();
    }
    // The turn sleeps until the nearer limit: the silence limit, and before authentication also
    // the login limit.
    std::int64_t limite = ultimoQuadro + tempos.silencioMs;
    if (estado.load() != EstadoWs::autenticado)
      limite = std::min(limite, inicio + tempos.autenticacaoMs);
    LeituraWs leitura = conexao.xoLer(xnEsperaTurno(filasVazias, limite, relogio.xnAgoraMs()));
    if (leitura.quadroRecebido) ultimoQuadro = relogio.xnAgoraMs();
    // The events of a read are handled before its ending is looked at, so messages that arrived
    // together with the end of the connection are still processed.
    for (const EventoWs& evento : leitura.eventos) {
      switch (evento.tipo) {
        case EventoWs::Tipo::fechamento:
          xLogInfo("WebSocket: servidor fechou a conexão");
          return;
        case EventoWs::Tipo::binario:
          xLogAviso("WebSocket: quadro binário ignorado");
          break;
        case EventoWs::Tipo::texto:
          xProcessar(conexao, evento.dados);
          if (credencialRecusada.load()) return;
          break;
      }
    }
    if (leitura.fim == LeituraWs::Fim::acimaDoLimite) {
      xLogAviso("WebSocket: mensagem acima do limite; conexão reiniciada");
      return;
    }
    if (leitura.fim == LeituraWs::Fim::encerrada) {
      xLogAviso("WebSocket: conexão encerrada: " + leitura.erro);
      return;
    }
  }
}

bool ClienteWs::xlAguardarTextos(int milissegundos) {
  std::unique_lock<std::mutex> guarda(trava);
  // A wait for the connection thread (the network's pace), not a deadline
  // of the program's clock.
  return textosEnviados.wait_for(guarda, std::chrono::milliseconds(std::max(0, milissegundos)),
                                 [this] {
                                   // An empty queue is not enough: xlDrenarFilas takes the texts
                                   // out before sending them, and textosEmEnvio stands for those
                                   // until the batch is over.
                                   return estado.load() != EstadoWs::autenticado ||
                                          (filaTexto.empty() && textosEmEnvio == 0);
                                 }) &&
         filaTexto.empty() && textosEmEnvio == 0;
}

// Each queue is swapped out under the lock and sent without it, so senders do not wait for the
// network. Texts go before binary frames; whatever is queued meanwhile makes xSessao read without
// waiting and is sent on the next turn.
bool ClienteWs::xlDrenarFilas(ConexaoWs& conexao) {
  std::deque<std::string> textos;
  {
    std::lock_guard<std::mutex> guarda(trava);
    textos.swap(filaTexto);
    textosEmEnvio = textos.size();
  }
  bool enviados = true;
  for (const std::string& texto : textos) {
    if (!xlEnviarAgora(conexao, texto, false)) {
      enviados = false;
      break;
    }
  }
  {
    std::lock_guard<std::mutex> guarda(trava);
    textosEmEnvio = 0;
  }
  textosEnviados.notify_all();
  if (!enviados) return false;
  std::deque<std::string> quadros;
  {
    std::lock_guard<std::mutex> guarda(trava);
    quadros.swap(filaBinaria);
  }
  while (!quadros.empty()) {
    const bool enviado = xlEnviarAgora(conexao, quadros.front(), true);
    if (!enviado) {
      // The failed frame and the rest leave the pending count with the connection.
      unsigned soma = 0;
      for (const std::string& quadro : quadros) soma += static_cast<unsigned>(quadro.size());
      pendentesBinario -= std::min(soma, pendentesBinario.load());
      return false;
    }
    // The bytes leave the count only once the frame is sent, so the limit in xlEnviarBinario
    // covers frames in flight too. The minimum keeps the unsigned counter from wrapping below
    // zero.
    pendentesBinario -=
        std::min(static_cast<unsigned>(quadros.front().size()), pendentesBinario.load());
    quadros.pop_front();
  }
  return true;
}

// Invalid messages are logged and dropped, and pings are answered here, before the login as well,
// without reaching the owner.
void ClienteWs::xProcessar(ConexaoWs& conexao, const std::string& texto) {
  const ResultadoValidacao resultado = xoValidarMensagemServidor(texto, catalogo);
  if (!resultado.valida) {
    xLogAviso("WebSocket: mensagem ignorada (tipo '" + resultado.tipoRecebido +
              "'): " + resultado.erro);
    return;
  }
  const MensagemServidor& mensagem = resultado.mensagem;
  if (mensagem.tipo == TipoMensagem::ping) {
    xlEnviarAgora(conexao, xaMsgPong(), false);
    return;
  }
  const bool autenticado = estado.load() == EstadoWs::autenticado;
  if (xlErroCredencialRecusada(mensagem, autenticado)) {
    xLogErro(
        "WebSocket: o servidor recusou a ativação deste computador (autenticacaoFalhou); sem novas "
        "tentativas até ativar de novo");
    // Only the flag is set; xSessao sees it right after this call and xLaco then reports the
    // refusal.
    credencialRecusada = true;
    return;
  }
  if (mensagem.tipo == TipoMensagem::autenticado) {
    xLogInfo("WebSocket: autenticado como cliente " + std::to_string(mensagem.clienteId));
    // The state changes before the message is handed on, so the owner can already queue data from
    // its callback.
    xMudarEstado(EstadoWs::autenticado, "");
  } else if (!autenticado && mensagem.tipo != TipoMensagem::erro) {
    xLogAviso("WebSocket: mensagem '" + resultado.tipoRecebido +
              "' antes da autenticação ignorada");
    return;
  }
  if (eventos.aoReceberMensagem) eventos.aoReceberMensagem(mensagem);
}

bool ClienteWs::xlEnviarAgora(ConexaoWs& conexao, const std::string& dados, bool binario) {
  // Empty data counts as sent, which is why xSessao tests for an empty login itself.
  if (dados.empty()) return true;
  std::string erro;
  if (conexao.xlEnviar(dados, binario, erro)) return true;
  if (!erro.empty()) xLogAviso("WebSocket: falha ao enviar: " + erro);
  return false;
}

}  // namespace vantor
