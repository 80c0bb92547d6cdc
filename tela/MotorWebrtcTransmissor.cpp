// The remote-screen engine's transmitter thread, its relay over the
// WebSocket, and the attendant's input and texts.

#include <algorithm>
#include <chrono>
#include <thread>

#include "base/Log.h"
#include "midia/Vp8.h"
#include "tela/CustoQuadros.h"
#include "tela/EnvioQuadros.h"
#include "tela/MensagensTela.h"
#include "tela/MotorWebrtc.h"
#include "tela/MotorWebrtcConexao.h"
#include "tela/RitmoQuadros.h"
#include "tela/SessaoPortal.h"

namespace vantor {

namespace {

// The monitor to show for the attendant's request: an index, or -1 for all.
// A request that cannot be honoured falls back to the principal monitor and
// is consumed, unless the attendant made a new one meanwhile.
int xnEscolherMonitor(const std::vector<MonitorTela>& monitores,
                      std::atomic<std::int32_t>& pedidoAtual) {
  std::int32_t pedido = pedidoAtual.load();
  const int principal = xnIndicePrincipal(monitores);
  if (pedido == -2) return principal;
  if ((pedido == -1 && monitores.size() >= 2) ||
      (pedido >= 0 && static_cast<std::size_t>(pedido) < monitores.size())) {
    return pedido;
  }
  pedidoAtual.compare_exchange_strong(pedido, -2);
  return principal;
}

bool xlListaMudou(const std::vector<MonitorTela>& a, const std::vector<MonitorTela>& b) {
  if (a.size() != b.size()) return true;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].x != b[i].x || a[i].y != b[i].y || a[i].largura != b[i].largura ||
        a[i].altura != b[i].altura || a[i].principal != b[i].principal) {
      return true;
    }
  }
  return false;
}

bool xlMesmaRegiao(const RegiaoCaptura& a, const RegiaoCaptura& b) {
  return a.x == b.x && a.y == b.y && a.largura == b.largura && a.altura == b.altura &&
         a.divisor == b.divisor;
}

// 0x01 and the chamado's low 32 bits, little-endian: what precedes each video
// piece on the WebSocket.
std::string xaPrefixoRetransmissao(std::int64_t chamadoId) {
  const auto id = static_cast<std::uint32_t>(static_cast<std::uint64_t>(chamadoId));
  std::string p(1, '\x01');
  for (int i = 0; i < 4; ++i) p.push_back(static_cast<char>((id >> (8 * i)) & 0xFF));
  return p;
}

}  // namespace

void xElevarThreadTela(SistemaPrioridade& sistema, const std::string& thread, bool registrar) {
  const ResultadoPrioridade r = xoElevarThread(sistema, sistema.xnTidAtual(), UsoPrioridade::video);
  if (!registrar) return;
  const std::string texto = xaTextoPrioridade(thread, r, UsoPrioridade::video);
  if (r.elevada) {
    xLogInfo(texto);
  } else {
    xLogAviso(texto);
  }
}

void MotorWebrtc::xIniciarTransmissao(unsigned g) {
  if (!conexao || conexao->geracao != g || conexao->transmissor.joinable()) return;
  conexao->transmitir = true;
  conexao->pedirChave = true;
  conexao->transmissor = std::thread([this, c = conexao] { xTransmitir(c); });
}

void MotorWebrtc::xPararTransmissao(unsigned g) {
  if (!conexao || conexao->geracao != g) return;
  {
    std::lock_guard<std::mutex> trava(conexao->mutexEspera);
    conexao->transmitir = false;
  }
  conexao->esperaParada.notify_all();
  {
    std::lock_guard<std::mutex> trava(conexao->mutexCaptura);
    if (conexao->captura) conexao->captura->xInterromper();
  }
  if (conexao->transmissor.joinable()) conexao->transmissor.join();
}

void MotorWebrtc::xAvisarTransmissao(std::int64_t chamadoId, bool ligada) {
  telaAcordada.xAoTransmissao(ligada);
  if (transmitindo.exchange(ligada) != ligada && eventos.aoTransmissao)
    eventos.aoTransmissao(chamadoId, ligada);
}

void MotorWebrtc::xIniciarRetransmissao() {
  xFecharConexao("a atendente pediu a retransmissão pelo servidor (rede sem UDP)");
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
    if (!c.canalEntrada->xlEnviarTexto(t, erro)) return;
  }
  c.enviarTela = false;
}

// One run of the transmitter thread: the capture of the chosen monitor, its
// encoder and the hand-over of the pieces, paced to the frame rate.
class MotorWebrtc::Transmissao {
 public:
  Transmissao(MotorWebrtc& motor, std::shared_ptr<Conexao> conexao)
      : motor(motor),
        c(std::move(conexao)),
        retransmissao(c->retransmitindo),
        fps(retransmissao ? std::min(motor.quadrosPorSegundo, kQuadrosRetransmissao)
                          : motor.quadrosPorSegundo),
        taxa(retransmissao ? std::min(motor.kbps, kKbpsRetransmissao) : motor.kbps),
        tela(*motor.ambiente.tela) {}

  void xExecutar() {
    // Capture, conversion, encoding and the hand-over of the pieces all run
    // here: on a busy machine this thread must not wait behind every other.
    if (motor.ambiente.prioridade)
      xElevarThreadTela(*motor.ambiente.prioridade, "transmissão", true);
    monitores = tela.xoMonitores();
    atual = xnEscolherMonitor(monitores, c->monitorPedido);
    regiao = xoRegiaoMonitor(monitores, atual);
    captura = tela.xoNovaCaptura();
    {
      std::lock_guard<std::mutex> trava(c->mutexCaptura);
      c->captura = captura.get();
      if (!c->transmitir.load()) captura->xInterromper();
    }
    // The capture leaves the connection's view before it goes.
    struct Esquecer {
      Conexao& c;
      ~Esquecer() {
        std::lock_guard<std::mutex> trava(c.mutexCaptura);
        c.captura = nullptr;
      }
    } esquecer{*c};
    if (!xlComecar()) return;
    xTransmitirQuadros();
  }

 private:
  // Device pacing: the frame turns keep step with the capture and the
  // encoder, on the steady clock.
  using Compasso = std::chrono::steady_clock;

  // The first area (the monitor the attendant asked for, picked again once
  // the share is consented), then the texts and the notice of a running
  // transmission. False when the area could not start.
  bool xlComecar() {
    if (!xlIniciarArea(regiao)) return xlFalhaArea("captura/codificador: ");
    // Where the share starts with the customer's consent (the desktop
    // portal), the monitors are the shared stream's from then on, and the
    // list read before (XWayland's) may not match it: the region is picked
    // again before the first frame, so the attendant never gets a part of
    // the screen.
    std::vector<MonitorTela> agora = tela.xoMonitores();
    const int escolhido = xnEscolherMonitor(agora, c->monitorPedido);
    const RegiaoCaptura nova = xoRegiaoMonitor(agora, escolhido);
    if (nova.largura / nova.divisor >= 2 && nova.altura / nova.divisor >= 2) {
      monitores = std::move(agora);
      atual = escolhido;
      if (!xlMesmaRegiao(nova, regiao)) {
        regiao = nova;
        if (!xlIniciarArea(regiao)) return xlFalhaArea("captura/codificador: ");
      }
    }
    if (!captura->xlControlePermitido()) {
      c->semControle = true;
      xLogInfo("tela remota: o cliente permitiu só ver a tela, sem controle");
    }
    motor.xEnviarTextosTela(*c, opcoes.largura, opcoes.altura, monitores, atual);
    motor.xAvisarTransmissao(c->chamadoId, true);
    xLogInfo("tela remota: transmitindo " + std::to_string(opcoes.largura) + "x" +
             std::to_string(opcoes.altura));
    return true;
  }

  // Capture, input map and encoder for a region, at half size while the
  // cost's step asks for it (a region already shown at half size stays so,
  // and so does one narrower than kLarguraReduzivel: halving it would save
  // little and leave its text unreadable). The encoder is made once for the
  // region's whole size; a size step only adjusts it.
  bool xlIniciarArea(const RegiaoCaptura& pedida) {
    custo.xDefinirTamanhoReduzivel(xlReduzivel(pedida), xnMicros(Compasso::now()));
    custo.xDescontarProximo();
    RegiaoCaptura r = pedida;
    r.divisor = std::max(pedida.divisor, custo.xnDivisor());
    if (!captura->xlIniciar(r, erro)) return false;
    divisorAtivo = r.divisor;
    int vx = 0, vy = 0, vl = 0, va = 0;
    const bool area = tela.xlAreaVirtual(vx, vy, vl, va);
    {
      std::lock_guard<std::mutex> trava(c->mutexMapa);
      c->mapa = MapaEntrada{r.x, r.y, r.largura, r.altura, r.divisor, vx, vy, vl, va};
      c->mapaValido = area && vl >= 1 && va > 0;
    }
    opcoes.largura = captura->xnLargura();
    opcoes.altura = captura->xnAltura();
    return xlPrepararCodificador(pedida);
  }

  // The encoder at the picture's size (opcoes): the live one when it was
  // made for this region's whole size, else a new one of that size.
  bool xlPrepararCodificador(const RegiaoCaptura& pedida) {
    int larguraInteira = 0, alturaInteira = 0;
    if (!xlTamanhoCaptura(pedida, larguraInteira, alturaInteira, erro)) return false;
    larguraInteira = std::max(larguraInteira, opcoes.largura);
    alturaInteira = std::max(alturaInteira, opcoes.altura);
    if (codificador.xoImagem() && codificador.xnLarguraMaxima() == larguraInteira &&
        codificador.xnAlturaMaxima() == alturaInteira) {
      return codificador.xlAjustar(opcoes.largura, opcoes.altura, erro);
    }
    OpcoesVp8 inteiro;
    inteiro.largura = larguraInteira;
    inteiro.altura = alturaInteira;
    inteiro.kbps = taxa;
    inteiro.threads = kThreadsVp8;
    inteiro.cpuUsed = 10;
    return codificador.xlIniciar(inteiro, erro) &&
           codificador.xlAjustar(opcoes.largura, opcoes.altura, erro);
  }

  // An area that could not start: logged, and the end of the share when the
  // customer ended it. Always false.
  bool xlFalhaArea(const std::string& contexto) {
    xLogErro("tela remota: " + contexto + erro);
    if (captura->xlEncerradaPeloUsuario()) motor.xAoCompartilhamentoEncerrado(c, erro);
    return false;
  }

  // Whether the connection is still this transmission's.
  bool xlSegue() const {
    return c->transmitir.load() &&
           (retransmissao || (c->canalVideo && c->canalVideo->xlAberto())) &&
           c->geracao == motor.geracao.load() && !motor.finalizando.load();
  }

  // The frame's turn; then, for a capture that tells, the first change
  // (`repetido`: none came, the held picture goes again). False when a stop
  // came during the wait.
  bool xlEsperarVez(const RitmoQuadros& ritmo, bool porMudanca, bool& repetido, bool& esperava) {
    repetido = false;
    esperava = false;
    {
      std::unique_lock<std::mutex> trava(c->mutexEspera);
      if (c->esperaParada.wait_until(trava,
                                     inicio + std::chrono::microseconds(ritmo.xnEsperarAte()),
                                     [&] { return !c->transmitir.load(); })) {
        return false;
      }
    }
    // A change already waiting takes the turn that was due, however late
    // this thread woke up for it.
    if (porMudanca && captura->xlAguardarMudanca(0)) {
      esperava = true;
      return true;
    }
    const std::int64_t mudancaAte = ritmo.xnMudancaAte() - xnMicros(Compasso::now());
    if (mudancaAte > 0)
      repetido = !captura->xlAguardarMudanca(static_cast<int>((mudancaAte + 999) / 1000));
    return true;
  }

  // The monitor to show: checked at once for a new request of the attendant,
  // otherwise every 2 s; a new area restarts the capture and the encoder and
  // asks for a key frame. False when the new area could not start.
  bool xlConferirMonitor() {
    const std::int32_t pedido = c->monitorPedido.load();
    const bool reconferir =
        (pedido != -2 && pedido != atual) || ++voltas % static_cast<unsigned>(2 * fps) == 0;
    if (!reconferir) return true;
    const std::vector<MonitorTela> anteriores = std::move(monitores);
    monitores = tela.xoMonitores();
    atual = xnEscolherMonitor(monitores, c->monitorPedido);
    const RegiaoCaptura nova = xoRegiaoMonitor(monitores, atual);
    if (xlMesmaRegiao(nova, regiao) || nova.largura / nova.divisor < 2 ||
        nova.altura / nova.divisor < 2) {
      if (xlListaMudou(anteriores, monitores)) c->enviarTela = true;
      return true;
    }
    regiao = nova;
    if (!xlIniciarArea(regiao)) return xlFalhaArea("nova área: ");
    c->pedirChave = true;
    c->enviarTela = true;
    xLogInfo("tela remota: transmitindo " +
             (atual == -1 ? std::string("todos os monitores")
                          : "o monitor " + std::to_string(atual + 1)) +
             " (" + std::to_string(opcoes.largura) + "x" + std::to_string(opcoes.altura) + ")");
    return true;
  }

  // Whether the link has taken every piece handed to it, waiting for that
  // until `prazo` at most: a frame is only captured once the one before it
  // left, so the link never holds more than the frame in flight and what
  // the attendant gets is the screen as it is now, not a queue of older
  // pictures. False when the link still held something at `prazo` (or a
  // stop came). While relaying, the WebSocket's own limit applies instead.
  bool xlLinkLivre(Compasso::time_point prazo) {
    if (retransmissao) return xnPendentes() <= kLimitePendentes;
    std::unique_lock<std::mutex> trava(c->mutexEspera);
    while (xnPendentes() > 0) {
      const auto agora = Compasso::now();
      if (agora >= prazo || !c->transmitir.load()) return false;
      c->esperaParada.wait_until(trava, std::min(prazo, agora + kPassoLink),
                                 [&] { return !c->transmitir.load(); });
    }
    return true;
  }

  // Bytes still waiting on the link.
  std::uint64_t xnPendentes() const {
    return retransmissao ? static_cast<std::uint64_t>(motor.eventos.pendentesBinarioWs())
                         : c->canalVideo->xnPendentes();
  }

  enum class Captura { quadro, nenhum, encerrada };

  // One picture of the area. After failures the capture is made again, at
  // most once a second.
  Captura xeCapturar() {
    const auto agora = Compasso::now();
    if (falhas > 0 && agora - ultimaReinicializacao > std::chrono::seconds(1)) {
      std::string e;
      if (captura->xlIniciar(regiao, e)) {
        c->pedirChave = true;
        motivoFim.clear();
      } else {
        motivoFim = e;
      }
      ultimaReinicializacao = agora;
    }
    if (captura->xlCapturar() && captura->xnLargura() == opcoes.largura &&
        captura->xnAltura() == opcoes.altura) {
      falhas = 0;
      return Captura::quadro;
    }
    if (captura->xlEncerradaPeloUsuario()) return Captura::encerrada;
    ++falhas;
    return Captura::nenhum;
  }

  // Encodes the captured picture and hands its pieces over. False when the
  // encoder or the link failed (the transmission ends).
  bool xlCodificarEEnviar(EnvioQuadros& envio) {
    xPreencherImagemVp8(captura->xoPixels(), opcoes.largura, opcoes.altura,
                        *codificador.xoImagem());
    const std::int64_t pts =
        std::chrono::duration_cast<std::chrono::milliseconds>(Compasso::now() - inicio).count();
    const bool chave = c->pedirChave.exchange(false);
    // A key frame costs the whole picture: not the machine's measure.
    if (chave) custo.xDescontarProximo();
    bool falhouEnvio = false;
    bool entregue = true;
    const bool codificou = codificador.xlCodificar(
        pts, 1000 / custo.xnQuadrosPorSegundo(), chave,
        [&](const std::uint8_t* dados, unsigned tamanho, bool k, std::int64_t p) {
          if (falhouEnvio) return;
          switch (envio.xoEnviar(dados, tamanho, k, static_cast<std::uint32_t>(p))) {
            case EnvioQuadro::enviado:
              break;
            case EnvioQuadro::falhou:
              falhouEnvio = true;
              break;
            case EnvioQuadro::pulado:
            case EnvioQuadro::cortado:
              entregue = false;
              break;
          }
        },
        erro);
    if (envio.xlPedirChave()) c->pedirChave = true;
    if (!codificou) {
      xLogErro("tela remota: " + erro);
      return false;
    }
    if (falhouEnvio) return false;
    if (entregue) {
      ++quadros;
    } else {
      ++pulados;
    }
    return true;
  }

  // The pieces' way out: the video channel, or the WebSocket while relaying.
  EnvioQuadros xoEnvio() {
    return EnvioQuadros(
        retransmissao ? xaPrefixoRetransmissao(c->chamadoId) : std::string(),
        retransmissao ? kLimiteRetransmissao : 0,
        [this](std::string&& m) {
          if (retransmissao)
            return motor.eventos.enviarBinarioWs(std::move(m)) ? EnvioMensagem::enviada
                                                               : EnvioMensagem::recusada;
          std::string e;
          if (c->canalVideo->xlEnviarBinario(m.data(), m.size(), e)) return EnvioMensagem::enviada;
          return c->canalVideo->xlAberto() ? EnvioMensagem::recusada : EnvioMensagem::falhou;
        },
        [this]() -> std::uint64_t {
          return retransmissao ? motor.eventos.pendentesBinarioWs() : 0;
        });
  }

  // The paced loop until the connection stops or fails.
  void xTransmitirQuadros() {
    EnvioQuadros envio = xoEnvio();
    inicio = Compasso::now();
    ultimaReinicializacao = inicio;
    auto inicioJanela = inicio;
    const bool porMudanca = captura->xlAvisaMudancas();
    RitmoQuadros ritmo(1000000 / fps, porMudanca, 0);
    custo = CustoQuadros(fps, 0);
    custo.xDefinirTamanhoReduzivel(xlReduzivel(regiao), 0);
    while (xlSegue()) {
      bool repetido, esperava;
      if (!xlEsperarVez(ritmo, porMudanca, repetido, esperava)) continue;
      const auto turno = Compasso::now();
      if (!xlConferirMonitor()) break;
      if (c->enviarTela.load())
        motor.xEnviarTextosTela(*c, opcoes.largura, opcoes.altura, monitores, atual);
      // At a fixed pace the frame was due at its tick, and so was a change
      // already waiting; one waited for is due when it came.
      const std::int64_t devido = porMudanca && !esperava ? xnMicros(turno) : ritmo.xnEsperarAte();
      bool feito = false;
      if (!xlLinkLivre(turno + std::chrono::microseconds(custo.xnIntervaloUs()))) {
        ++pulados;  // no capture, no encoding while the link is full
      } else {
        const Captura capturada = xeCapturar();
        if (capturada == Captura::encerrada) {
          // The reason a restart of the capture gave, when one ended it.
          motor.xAoCompartilhamentoEncerrado(
              c, motivoFim.empty() ? std::string(SessaoPortal::kErroEncerrado) : motivoFim);
          break;
        }
        if (capturada == Captura::quadro && !xlCodificarEEnviar(envio)) break;
        feito = capturada == Captura::quadro;
      }
      const auto agora = Compasso::now();
      if (repetido) {
        ritmo.xQuadroRepetido(xnMicros(turno), xnMicros(agora));
      } else if (esperava) {
        ritmo.xQuadroDeMudancaEsperando(xnMicros(agora));
      } else {
        ritmo.xQuadroFeito(xnMicros(turno), xnMicros(agora));
      }
      if (feito && custo.xlQuadroFeito(devido, xnMicros(agora))) {
        if (!xlNovoCusto(ritmo, porMudanca, xnMicros(turno), xnMicros(agora))) break;
      }
      if (agora - inicioJanela > std::chrono::seconds(60)) {
        xLogInfo("tela remota: " + std::to_string(quadros) + " quadros, " +
                 std::to_string(pulados) + " pulados (rede lenta)");
        inicioJanela = agora;
      }
    }
    motor.xAvisarTransmissao(c->chamadoId, false);
    xLogInfo("tela remota: transmissão parada (" + std::to_string(quadros) + " quadros, " +
             std::to_string(pulados) + " pulados)");
  }

  static bool xlReduzivel(const RegiaoCaptura& r) {
    return r.divisor == 1 && r.largura >= kLarguraReduzivel;
  }

  // A new step of the cost: the pace, and for a new size the capture again
  // and the live encoder adjusted (with a key frame and the new size told).
  // False when the new size could not start.
  bool xlNovoCusto(RitmoQuadros& ritmo, bool porMudanca, std::int64_t turnoUs, std::int64_t fimUs) {
    xLogInfo("tela remota: custo: " + custo.xaDescricao() + " (o último quadro levou " +
             std::to_string((fimUs - turnoUs) / 1000) + " ms)");
    ritmo = RitmoQuadros(custo.xnIntervaloUs(), porMudanca,
                         std::max(turnoUs + custo.xnIntervaloUs(), fimUs));
    if (std::max(regiao.divisor, custo.xnDivisor()) == divisorAtivo) return true;
    if (!xlIniciarArea(regiao)) return xlFalhaArea("novo tamanho: ");
    c->pedirChave = true;
    c->enviarTela = true;
    return true;
  }

  std::int64_t xnMicros(Compasso::time_point t) const {
    return std::chrono::duration_cast<std::chrono::microseconds>(t - inicio).count();
  }

  MotorWebrtc& motor;
  const std::shared_ptr<Conexao> c;
  const bool retransmissao;
  const int fps;
  const int taxa;
  TelaLocal& tela;

  std::vector<MonitorTela> monitores;
  int atual = -1;
  RegiaoCaptura regiao;
  std::unique_ptr<CapturaTela> captura;
  CodificadorVp8 codificador;
  OpcoesVp8 opcoes;
  CustoQuadros custo{fps, 0};
  int divisorAtivo = 1;
  static constexpr int kLarguraReduzivel = 1280;
  // How often a full link is looked at again while a frame waits for it.
  static constexpr auto kPassoLink = std::chrono::milliseconds(2);
  std::string erro;
  std::string motivoFim;  // why the last restart of the capture failed

  Compasso::time_point inicio;
  Compasso::time_point ultimaReinicializacao;
  std::uint64_t quadros = 0;
  std::uint64_t pulados = 0;
  int falhas = 0;
  unsigned voltas = 0;
};

void MotorWebrtc::xTransmitir(std::shared_ptr<Conexao> c) {
  Transmissao(*this, std::move(c)).xExecutar();
}

void MotorWebrtc::xAoCompartilhamentoEncerrado(const std::shared_ptr<Conexao>& c,
                                               const std::string& motivo) {
  // The customer's no (or stop) ends this screen connection; the attendant
  // is told with "fim" as when she closes it herself. A share that failed
  // ends the same way, after the reason went to the attendant's panel and
  // to the host. Queued: closing joins this thread.
  const unsigned g = c->geracao;
  const std::int64_t chamado = c->chamadoId;
  fila->xAdicionar([this, g, chamado, motivo] {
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
  if (c->canalEntrada && c->entradaAberta.load()) {
    std::string erro;
    c->canalEntrada->xlEnviarTexto(json, erro);
  }
}

}  // namespace vantor
