// The remote-screen engine's transmitter: starting and stopping its thread
// (the thread itself: MotorWebrtcTransmissao.cpp), its relay over the
// WebSocket, and the attendant's input and texts.

#include <thread>

#include "base/Log.h"
#include "tela/MensagensTela.h"
#include "tela/MotorWebrtc.h"
#include "tela/MotorWebrtcConexao.h"
#include "tela/SessaoPortal.h"

namespace vantor {

// Runs one transmitter thread per connection and applies what the attendant sends back to it.
// Starting and stopping take a generation number, and a call whose number is not the current
// connection's does nothing. The transmitter and the input side meet in Conexao: xExecutarEntrada
// leaves key-frame and monitor requests in atomics that the transmitter reads on its turns, and
// reads the input map the transmitter writes. Texts leave by the input channel, or by
// eventos.aoEntradaTela while relaying.
void xElevarThreadTela(SistemaPrioridade& sistema, const std::string& thread, bool registrar) {
  xElevarThreadTela(sistema, sistema.xnTidAtual(), thread, registrar);
}

void xElevarThreadTela(SistemaPrioridade& sistema, std::int64_t tid, const std::string& thread,
                       bool registrar) {
  const ResultadoPrioridade r = xoElevarThread(sistema, tid, UsoPrioridade::video);
  if (!registrar) return;
  const std::string texto = xaTextoPrioridade(thread, r, UsoPrioridade::video);
  if (r.elevada) {
    xLogInfo(texto);
  } else {
    xLogAviso(texto);
  }
}

void MotorWebrtc::xIniciarTransmissao(unsigned g) {
  // The joinable test refuses a second start: assigning over a std::thread that is still joinable
  // would terminate the process.
  if (!conexao || conexao->geracao != g || conexao->transmissor.joinable()) return;
  conexao->transmitir = true;
  conexao->pedirChave = true;
  // A thread of its own: the frame rate and the encoder pace it.
  conexao->transmissor = std::thread([this, c = conexao] { xTransmitir(c); });
}

void MotorWebrtc::xPararTransmissao(unsigned g) {
  if (!conexao || conexao->geracao != g) return;
  {
    // The transmitter tests this flag under the same mutex before sleeping. Changed without it,
    // the flag could flip between that test and the sleep, the notification would be lost and the
    // join would wait out the frame's turn.
    std::lock_guard<std::mutex> trava(conexao->mutexEspera);
    conexao->transmitir = false;
  }
  conexao->esperaParada.notify_all();
  {
    // The flag is already false here, so either the capture is published and gets interrupted now,
    // or the transmitter publishes it later, sees the flag and interrupts it itself.
    std::lock_guard<std::mutex> trava(conexao->mutexCaptura);
    if (conexao->captura) conexao->captura->xInterromper();
  }
  // Joined with no mutex held, because the thread takes mutexCaptura on its way out to clear the
  // pointer.
  if (conexao->transmissor.joinable()) conexao->transmissor.join();
}

void MotorWebrtc::xAvisarTransmissao(std::int64_t chamadoId, bool ligada) {
  telaAcordada.xAoTransmissao(ligada);
  // The exchange lets only a change through: a second false in a row raises no event.
  if (transmitindo.exchange(ligada) != ligada && eventos.aoTransmissao)
    eventos.aoTransmissao(chamadoId, ligada);
}

void MotorWebrtc::xIniciarRetransmissao() {
  xFecharConexao("a atendente pediu a retransmissão pelo servidor (rede sem UDP)");
  // Checked once here, since the relay's sending path calls all three without testing them again.
  if (!eventos.enviarBinarioWs || !eventos.pendentesBinarioWs || !eventos.aoEntradaTela) {
    xLogErro("tela remota: retransmissão sem saída pelo WebSocket");
    return;
  }
  const unsigned g = ++geracao;
  conexao = std::make_shared<Conexao>(g, chamadoAberto, true);
  DadosSinal sinal;
  sinal.tipo = "retransmitindo";
  xEnviarSinal(chamadoAberto, sinal);
  xLogInfo("tela remota: retransmissão pelo servidor (WebSocket)");
  xIniciarTransmissao(g);
}

void MotorWebrtc::xEnviarTextosTela(Conexao& c, int largura, int altura,
                                    const std::vector<MonitorTela>& monitores, int atual) {
  std::vector<std::string> textos = {xaMsgTamanhoTela(largura, altura),
                                     xaMsgMonitores(monitores, atual)};
  if (c.semControle.load()) textos.push_back(xaMsgSemControle());
  if (c.retransmitindo) {
    for (const std::string& t : textos) eventos.aoEntradaTela(c.chamadoId, t);
    c.enviarTela = false;
    return;
  }
  if (!c.canalEntrada || !c.entradaAberta.load()) return;  // tried again at the next frame
  std::string erro;
  for (const std::string& t : textos) {
    // Leaving enviarTela set makes the next frame send the whole set again, including texts that
    // already went.
    if (!c.canalEntrada->xlEnviarTexto(t, erro)) return;
  }
  c.enviarTela = false;
}

void MotorWebrtc::xAoCompartilhamentoEncerrado(const std::shared_ptr<Conexao>& c,
                                               const std::string& motivo) {
  // The customer's no (or stop) ends this screen connection; the attendant
  // is told with "fim" as when she closes it herself. A share that failed
  // ends the same way, after the reason went to the attendant's panel and
  // to the host. Queued: closing joins this thread.
  const unsigned g = c->geracao;
  const std::int64_t chamado = c->chamadoId;
  xEnfileirar([this, g, chamado, motivo] {
    // Found again by generation, so a connection that took its place while the task was queued is
    // left alone.
    if (!conexao || conexao->geracao != g || !xlAtual(g)) return;
    if (motivo != SessaoPortal::kErroRecusado && motivo != SessaoPortal::kErroEncerrado) {
      xEnviarTextoPainel(xaMsgFalhaTela(motivo));
      if (eventos.aoFalhaTela) eventos.aoFalhaTela(chamado, motivo);
    }
    DadosSinal fim;
    fim.tipo = "fim";
    xEnviarSinal(chamado, fim);
    xFecharConexao("compartilhamento da tela encerrado: " + motivo);
  });
}

void MotorWebrtc::xExecutarEntrada(const std::shared_ptr<Conexao>& c, const std::string& json) {
  ComandoEntrada comando;
  if (!xlInterpretarEntrada(json, comando)) return;
  if (comando.tipo == kEntradaChave) {
    c->pedirChave = true;
    return;
  }
  if (comando.tipo == kEntradaMonitor) {
    c->monitorPedido = comando.monitor;
    return;
  }
  MapaEntrada mapa;
  bool valido;
  {
    // Map and validity are copied together, so the injection below never holds up a transmitter
    // that is changing the area.
    std::lock_guard<std::mutex> trava(c->mutexMapa);
    mapa = c->mapa;
    valido = c->mapaValido;
  }
  if (comando.tipo == kEntradaDesenho) {
    if (valido && eventos.aoDesenho)
      eventos.aoDesenho(comando, RegiaoCaptura{mapa.x, mapa.y, mapa.l, mapa.a, mapa.e});
    return;
  }
  if (c->semControle.load()) return;
  c->entradaUsada = true;
  const MapaEntrada* m = valido ? &mapa : nullptr;
  std::lock_guard<std::mutex> trava(c->mutexInjetor);
  // A failed creation is remembered, so it is tried and logged once per connection.
  if (!c->injetor && !c->injetorIndisponivel) {
    std::string erro;
    c->injetor = ambiente.tela->xoNovoInjetor(erro);
    if (!c->injetor) {
      c->injetorIndisponivel = true;
      xLogErro("tela remota: entrada indisponível: " + erro);
    }
  }
  if (c->injetor) c->injetor->xnExecutar(comando, m);
}

void MotorWebrtc::xEnviarTextoPainel(const std::string& json) {
  const std::shared_ptr<Conexao> c = conexao;
  if (!c || !xlAtual(c->geracao)) return;
  if (c->retransmitindo) {
    if (eventos.aoEntradaTela) eventos.aoEntradaTela(c->chamadoId, json);
    return;
  }
  // This text stays in the warning when the channel is missing or closed and no send was tried.
  std::string erro = "canal de entrada fechado";
  if (c->canalEntrada && c->entradaAberta.load() && c->canalEntrada->xlEnviarTexto(json, erro)) {
    return;
  }
  xLogAviso("tela remota: texto ao painel não enviado (" + json + "): " + erro);
}

}  // namespace vantor
