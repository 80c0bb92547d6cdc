// The remote-screen engine's transmitter thread: the capture of the chosen
// monitor, its conversion and encoding, and the hand-over of the pieces,
// paced to the frame rate and to the machine's cost.

#include <algorithm>
#include <chrono>
#include <thread>

#include "base/Log.h"
#include "midia/Vp8.h"
#include "tela/ConversaoCaptura.h"
#include "tela/CustoQuadros.h"
#include "tela/EnvioQuadros.h"
#include "tela/FolgaEnlace.h"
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
  // little and leave its text unreadable). The cost's halving is done in
  // the conversion, so a size step touches neither the capture nor the
  // encoder, made once for the region's size and only adjusted.
  bool xlIniciarArea(const RegiaoCaptura& pedida) {
    custo.xDefinirTamanhoReduzivel(xlReduzivel(pedida), xnMicros(Compasso::now()));
    custo.xDescontarProximo();
    regiaoCaptura = pedida;
    if (!captura->xlIniciar(regiaoCaptura, erro)) return false;
    larguraCaptura = captura->xnLargura();
    alturaCaptura = captura->xnAltura();
    return xlAplicarDivisor(pedida);
  }

  // The picture's size and the input map for the divisor the region and
  // the cost's step ask for, and the encoder at that size.
  bool xlAplicarDivisor(const RegiaoCaptura& pedida) {
    imagemEmDia = false;
    imagemValida = false;
    RegiaoCaptura r = pedida;
    r.divisor = std::max(pedida.divisor, custo.xnDivisor());
    const int larguraInteira = larguraCaptura, alturaInteira = alturaCaptura;
    divisorConversao = r.divisor / pedida.divisor;
    opcoes.largura = divisorConversao == 1 ? larguraInteira : (larguraInteira / 2) & ~1;
    opcoes.altura = divisorConversao == 1 ? alturaInteira : (alturaInteira / 2) & ~1;
    if (opcoes.largura < 2 || opcoes.altura < 2) {
      erro = "tamanho da tela inválido";
      return false;
    }
    divisorAtivo = r.divisor;
    int vx = 0, vy = 0, vl = 0, va = 0;
    const bool area = tela.xlAreaVirtual(vx, vy, vl, va);
    {
      std::lock_guard<std::mutex> trava(c->mutexMapa);
      c->mapa = MapaEntrada{r.x, r.y, r.largura, r.altura, r.divisor, vx, vy, vl, va};
      c->mapaValido = area && vl >= 1 && va > 0;
    }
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

  // Whether the link may take another frame (FolgaEnlace: what the
  // attendant has not acknowledged against what the link carries), waiting
  // for that until `prazo` at most: the link never holds more than about
  // half a second of the stream, and during a stall only what was on its
  // way, so what the attendant gets is the screen as it is now, not a
  // queue of older pictures. False when the link was still full at
  // `prazo` (or a stop came). While relaying, the WebSocket's own limit
  // applies instead.
  bool xlLinkLivre(Compasso::time_point prazo) {
    if (retransmissao) return xnPendentes() <= kLimitePendentes;
    std::unique_lock<std::mutex> trava(c->mutexEspera);
    bool esperou = false;  // the link was the bottleneck for this frame
    while (!folga.xlLivre(xnMs(Compasso::now()), entreguesVideo, xnPendentes())) {
      esperou = true;
      const auto agora = Compasso::now();
      if (agora >= prazo || !c->transmitir.load()) {
        xAjustarTaxa(false);
        return false;
      }
      c->esperaParada.wait_until(trava, std::min(prazo, agora + kPassoLink),
                                 [&] { return !c->transmitir.load(); });
    }
    xAjustarTaxa(!esperou);
    return true;
  }

  // The encoder's rate after a look at the link (FolgaEnlace::xnKbps).
  void xAjustarTaxa(bool livre) {
    const int kbps = folga.xnKbps(xnMs(Compasso::now()), livre, taxa);
    std::string e;
    if (codificador.xoImagem() && !codificador.xlDefinirKbps(kbps, e) && !taxaRecusada) {
      // Once: it is asked again on every frame's turn.
      taxaRecusada = true;
      xLogAviso("tela remota: taxa do codificador: " + e);
    }
  }

  // Bytes still waiting on the link.
  std::uint64_t xnPendentes() const {
    return retransmissao ? static_cast<std::uint64_t>(motor.eventos.pendentesBinarioWs())
                         : c->canalVideo->xnPendentes();
  }

  enum class Captura { quadro, nenhum, encerrada };

  // One picture of the area (`inteira`: read and told whole, for a
  // comparison). After failures the capture is made again, at most once a
  // second.
  Captura xeCapturar(bool inteira) {
    const auto agora = Compasso::now();
    if (falhas > 0 && agora - ultimaReinicializacao > std::chrono::seconds(1)) {
      std::string e;
      if (captura->xlIniciar(regiaoCaptura, e)) {
        c->pedirChave = true;
        motivoFim.clear();
      } else {
        motivoFim = e;
      }
      ultimaReinicializacao = agora;
    }
    // A key frame starts from the screen read whole.
    if (c->pedirChave.load() || inteira) captura->xLerInteiraNaProxima();
    const bool capturou = captura->xlCapturar();
    if (capturou && captura->xnLargura() == larguraCaptura &&
        captura->xnAltura() == alturaCaptura) {
      falhas = 0;
      return Captura::quadro;
    }
    // A picture not converted: the next one's changes are not against it.
    if (capturou) imagemValida = false;
    if (captura->xlEncerradaPeloUsuario()) return Captura::encerrada;
    ++falhas;
    return Captura::nenhum;
  }

  // Encodes the captured picture, or the one the encoder holds again
  // (whole, or as unchanged: a frame of a few bytes), and hands its pieces
  // over; a picture captured for a comparison (`conferida`) goes only when
  // it differs from the encoder's (`semDiferenca` tells when it did not).
  // False when the encoder or the link failed (the transmission ends).
  enum class Codificacao { captada, conferida, mesma, inalterada, nenhuma };
  bool xlCodificarEEnviar(EnvioQuadros& envio, Codificacao modo) {
    semDiferenca = false;
    const bool lida = modo == Codificacao::captada || modo == Codificacao::conferida;
    const bool parcial = lida && !c->pedirChave.load() && imagemValida;
    if (lida) xConverterCaptura(parcial);
    if (modo == Codificacao::conferida && parcial &&
        std::none_of(conversao.xoMudados().begin(), conversao.xoMudados().end(),
                     [](std::uint8_t m) { return m != 0; })) {
      semDiferenca = true;
      return true;
    }
    const bool chave = c->pedirChave.exchange(false);
    // A key frame costs the whole picture: not the machine's measure.
    if (chave) custo.xDescontarProximo();
    ultimoQuadro = Compasso::now();
    const std::int64_t pts =
        std::chrono::duration_cast<std::chrono::milliseconds>(ultimoQuadro - inicio).count();
    bool falhouEnvio = false;
    bool entregue = true;
    const auto aoQuadro = [&](const std::uint8_t* dados, unsigned tamanho, bool k, std::int64_t p) {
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
    };
    const std::int64_t duracao = 1000 / custo.xnQuadrosPorSegundo();
    bool codificou;
    if (modo == Codificacao::inalterada && !chave) {
      codificou = codificador.xlRepetir(pts, duracao, aoQuadro, erro);
    } else if (parcial && !chave) {
      codificou = codificador.xlCodificarMudados(pts, duracao, false, conversao.xoMudados(),
                                                 aoQuadro, erro);
    } else {
      codificou = codificador.xlCodificar(pts, duracao, chave, aoQuadro, erro);
    }
    if (envio.xlPedirChave()) c->pedirChave = true;
    if (!codificou) {
      xLogErro("tela remota: " + erro);
      return false;
    }
    if (falhouEnvio) return false;
    ultimoEntregue = entregue;
    if (entregue) {
      ++quadros;
    } else {
      ++pulados;
    }
    return true;
  }

  // The captured picture into the encoder's: whole, or (`parcial`) only
  // what changed, marked for the encoder.
  void xConverterCaptura(bool parcial) {
    vpx_image& img = *codificador.xoImagem();
    conversao.xConverter(*captura, divisorConversao, xoPlanos(img), static_cast<int>(img.d_w),
                         static_cast<int>(img.d_h), parcial);
    imagemEmDia = true;
    imagemValida = true;
    // Every macroblock compared (or written): the next comparison is due
    // an interval from now.
    if (conversao.xlInteira()) conferenciaEm = xnAgoraRelogio() + kIntervaloConferenciaMs;
  }

  std::int64_t xnAgoraRelogio() const { return motor.ambiente.relogio.get().xnAgoraMs(); }

  // What a turn with no change does (a capture that tells of changes): the
  // screen is read again only when the encoder's picture is not the
  // screen's; the held picture is encoded whole again for a key frame, after
  // a frame the link did not take whole, and a few times after a change to
  // refine its first frame; otherwise, once a comparison is due, the screen
  // is read whole and compared (sent only where it differs); otherwise it
  // goes as unchanged (a frame of a few bytes that keeps the stream alive,
  // still a few ms of the encoder's work at full HD) once every
  // kIntervaloParado, and nothing is done in between.
  Codificacao xeRepeticao(Compasso::time_point agora) const {
    if (!imagemEmDia) return Codificacao::captada;
    if (!ultimoEntregue || c->pedirChave.load() || repeticoes < kRepeticoesRefino)
      return Codificacao::mesma;
    if (xlConferenciaDevida()) return Codificacao::conferida;
    return agora - ultimoQuadro >= kIntervaloParado ? Codificacao::inalterada
                                                    : Codificacao::nenhuma;
  }

  bool xlConferenciaDevida() const { return xnAgoraRelogio() >= conferenciaEm; }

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
          if (c->canalVideo->xlEnviarBinario(m.data(), m.size(), e)) {
            entreguesVideo += m.size();
            return EnvioMensagem::enviada;
          }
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
    conferenciaEm = xnAgoraRelogio() + kIntervaloConferenciaMs;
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
      semDiferenca = false;
      const Codificacao modo = repetido ? xeRepeticao(turno) : Codificacao::captada;
      if (modo == Codificacao::nenhuma) {
        // A still screen the attendant has: nothing read, nothing sent.
      } else if (!xlLinkLivre(turno + std::chrono::microseconds(custo.xnIntervaloUs()))) {
        ++pulados;  // no capture, no encoding while the link is full
        imagemEmDia = false;
      } else if (modo != Codificacao::captada && modo != Codificacao::conferida) {
        // The held picture again: nothing read, nothing converted.
        if (!xlCodificarEEnviar(envio, modo)) break;
        ++repeticoes;
      } else {
        // Whatever brought this turn, a comparison due reads the screen
        // whole.
        const Captura capturada =
            xeCapturar(modo == Codificacao::conferida || xlConferenciaDevida());
        if (capturada == Captura::encerrada) {
          // The reason a restart of the capture gave, when one ended it.
          motor.xAoCompartilhamentoEncerrado(
              c, motivoFim.empty() ? std::string(SessaoPortal::kErroEncerrado) : motivoFim);
          break;
        }
        if (capturada == Captura::quadro && !xlCodificarEEnviar(envio, modo)) break;
        feito = capturada == Captura::quadro;
        // A comparison that found a difference is a change: its picture is
        // refined as any other's.
        const bool mudou = !repetido || (modo == Codificacao::conferida && !semDiferenca);
        if (feito) repeticoes = mudou ? 0 : repeticoes + 1;
        if (capturada == Captura::nenhum) imagemEmDia = false;
      }
      const auto agora = Compasso::now();
      if (repetido) {
        ritmo.xQuadroRepetido(xnMicros(turno), xnMicros(agora));
      } else if (esperava) {
        ritmo.xQuadroDeMudancaEsperando(xnMicros(agora));
      } else {
        ritmo.xQuadroFeito(xnMicros(turno), xnMicros(agora));
      }
      // A comparison that sent nothing is no frame of the machine's measure.
      if (feito && !semDiferenca && custo.xlQuadroFeito(devido, xnMicros(agora))) {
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

  // A new step of the cost: the pace, and for a new size the live encoder
  // adjusted (with a key frame and the new size told). False when the new
  // size could not start.
  bool xlNovoCusto(RitmoQuadros& ritmo, bool porMudanca, std::int64_t turnoUs, std::int64_t fimUs) {
    xLogInfo("tela remota: custo: " + custo.xaDescricao() + " (o último quadro levou " +
             std::to_string((fimUs - turnoUs) / 1000) + " ms)");
    ritmo = RitmoQuadros(custo.xnIntervaloUs(), porMudanca,
                         std::max(turnoUs + custo.xnIntervaloUs(), fimUs));
    if (std::max(regiao.divisor, custo.xnDivisor()) == divisorAtivo) return true;
    if (!xlAplicarDivisor(regiao)) return xlFalhaArea("novo tamanho: ");
    c->pedirChave = true;
    c->enviarTela = true;
    return true;
  }

  std::int64_t xnMs(Compasso::time_point t) const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(t - inicio).count();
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
  RegiaoCaptura regiaoCaptura;  // as captured: without the cost's halving
  int larguraCaptura = 0;
  int alturaCaptura = 0;
  std::unique_ptr<CapturaTela> captura;
  CodificadorVp8 codificador;
  OpcoesVp8 opcoes;
  CustoQuadros custo{fps, 0};
  int divisorAtivo = 1;
  int divisorConversao = 1;  // the cost's halving, done while converting
  // The encoder's picture is the screen as last read (and nothing changed
  // since, as far as a capture that tells of changes said).
  bool imagemEmDia = false;
  // The encoder's picture holds a whole picture of the current size (what
  // the next frame's changes are found against).
  bool imagemValida = false;
  ConversaoCaptura conversao;
  FolgaEnlace folga;
  bool taxaRecusada = false;         // the encoder refused a rate: said once
  std::uint64_t entreguesVideo = 0;  // bytes handed to the "video" channel
  bool ultimoEntregue = false;       // the last frame went out whole
  bool semDiferenca = false;         // the last comparison found nothing to send
  // When the next whole comparison is due (the engine's clock, ms).
  std::int64_t conferenciaEm = 0;
  int repeticoes = 0;  // of the held picture since the last change
  // Whole repeats of a still picture after a change: each refines what the
  // first frame of the change left coarse; then a still screen sends
  // unchanged frames.
  static constexpr int kRepeticoesRefino = 3;
  static constexpr auto kIntervaloParado = std::chrono::seconds(1);
  Compasso::time_point ultimoQuadro;  // when the last frame was encoded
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

}  // namespace vantor
