#include "tela/wayland/CapturaPortal.h"

#include "base/Log.h"
#include "tela/FluxosPortal.h"
#include "tela/GradeMudancas.h"
#include "tela/wayland/QuadrosPipeWire.h"
#include "tela/wayland/SessaoPortalGio.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <mutex>
#include <string>
#include <vector>

namespace vantor {

namespace {

// "x11:<XID>" of this process's first top-level window on the X display
// (XWayland), by the window manager's client list; "" when there is none.
std::string xaJanelaPaiX11() {
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) return "";
  const Atom lista = XInternAtom(d, "_NET_CLIENT_LIST", True);
  const Atom pid = XInternAtom(d, "_NET_WM_PID", True);
  std::string achada;
  const auto propriedade = [&](Window w, Atom a, std::vector<unsigned long>& valores) {
    Atom tipo = None;
    int formato = 0;
    unsigned long n = 0, resto = 0;
    unsigned char* dados = nullptr;
    valores.clear();
    if (a != None &&
        XGetWindowProperty(d, w, a, 0, 4096, False, AnyPropertyType, &tipo, &formato, &n, &resto,
                           &dados) == Success &&
        dados != nullptr && formato == 32) {
      const auto* v = reinterpret_cast<const unsigned long*>(dados);
      valores.assign(v, v + n);
    }
    if (dados != nullptr) XFree(dados);
  };
  std::vector<unsigned long> janelas, dono;
  propriedade(DefaultRootWindow(d), lista, janelas);
  for (const unsigned long w : janelas) {
    propriedade(static_cast<Window>(w), pid, dono);
    if (!dono.empty() && dono[0] == static_cast<unsigned long>(getpid())) {
      char texto[32];
      std::snprintf(texto, sizeof texto, "x11:%lx", w);
      achada = texto;
      break;
    }
  }
  XCloseDisplay(d);
  return achada;
}

class CapturaPortal final : public CapturaTela {
 public:
  explicit CapturaPortal(std::shared_ptr<EstadoWayland> e) : estado(std::move(e)) {}

  ~CapturaPortal() override { xEncerrar(); }

  bool xlIniciar(const RegiaoCaptura& pedida, std::string& erro) override {
    xSoltarImagem();
    if (encerradaPeloUsuario) {
      erro = motivo;
      return false;
    }
    try {
      if (!xlAbrirSessao(erro)) return false;
      // The region must lie on the streams (one monitor, or all of them);
      // otherwise (a region of XWayland's list, read before the share) the
      // principal monitor of the share is shown.
      RegiaoCaptura r = pedida;
      std::vector<FluxoPortal> usados = xoFluxosDaRegiao(fluxos, r);
      if (usados.empty()) {
        const std::vector<MonitorTela> m = xoMonitoresFluxos(fluxos, estado->xoPrincipal());
        r = xoRegiaoMonitor(m, xnIndicePrincipal(m));
        usados = xoFluxosDaRegiao(fluxos, r);
      }
      int l = 0, a = 0;
      // After the customer's consent every failure ends the share: nothing
      // stays open taking input for a capture that does not run.
      if (!xlTamanhoCaptura(r, l, a, erro) || !xlAbrirQuadros(usados, erro)) {
        xTerminar(erro);
        return false;
      }
      regiao = r;
      largura = l;
      altura = a;
      grade.xDefinir(l, a, kLadoTile);
      // Black where no stream lies (monitors of different sizes).
      imagem.assign(static_cast<std::size_t>(l) * static_cast<std::size_t>(a) * 4, 0);
      xCompor();
      return true;
    } catch (const std::exception& e) {
      erro = std::string("a captura da tela falhou: ") + e.what();
    }
    xTerminar(erro);
    return false;
  }

  bool xlCapturar() override {
    mudadosConhecidos = false;
    mudados.clear();
    if (!sessao || largura == 0) return false;
    if (sessao->xlEncerrada()) {
      xTerminar(SessaoPortal::kErroEncerrado);
      return false;
    }
    try {
      bool novo = false;
      for (Leitor& l : leitores) {
        if (l.quadros->xlNovoQuadro()) {
          novo = true;
        } else if (!l.quadros->xaFalha().empty()) {
          xLogAviso("tela remota: PipeWire: " + l.quadros->xaFalha());
          xPararQuadros();
          xSoltarImagem();
          return false;
        }
      }
      if (novo) xCompor();
    } catch (const std::exception& e) {
      xLogErro(std::string("tela remota: a captura da tela falhou: ") + e.what());
      xTerminar(e.what());
      return false;
    }
    // Without a new frame the screen has not changed: the last picture stays.
    if (pixels == nullptr) return false;
    // What the frames composed since the last capture changed.
    mudadosConhecidos = !lerInteira && grade.xlRetangulos(kMaximoRetangulos, 1.0, mudados);
    lerInteira = false;
    grade.xLimpar();
    return true;
  }

  bool xlRetangulosMudados(std::vector<RetanguloPixels>& r) const override {
    r = mudados;
    return mudadosConhecidos;
  }

  // The picture is always the streams' whole frames: only what is told
  // changes.
  void xLerInteiraNaProxima() override { lerInteira = true; }

  void xEncerrar() override {
    xSoltarImagem();
    xPararQuadros();
    std::shared_ptr<SessaoPortal> s;
    {
      std::lock_guard<std::mutex> trava(mutexSessao);
      s = std::move(sessao);
      sessao.reset();
    }
    // A share kept for the call serves its next capture.
    if (s && !estado->xlDoChamado(s)) s->xFechar();
  }

  bool xlAvisaMudancas() const override { return true; }

  // Each stream's reader holds only its newest frame, so whatever waits here
  // is the latest change; the next xlCapturar shows it. With several streams
  // (all monitors) the wait is on the first one's changes; the others' are
  // taken along, and at the latest when the wait ends.
  bool xlAguardarMudanca(int limiteMs) override {
    if (!sessao || largura == 0 || leitores.empty() || sessao->xlEncerrada()) return false;
    try {
      bool novo = leitores[0].quadros->xlEsperarQuadro(limiteMs);
      for (std::size_t i = 1; i < leitores.size(); ++i)
        novo = leitores[i].quadros->xlNovoQuadro() || novo;
      if (!novo) return false;
      xCompor();
      return true;
    } catch (const std::exception& e) {
      xLogErro(std::string("tela remota: a captura da tela falhou: ") + e.what());
      xTerminar(e.what());
      return false;
    }
  }

  bool xlEncerradaPeloUsuario() const override { return encerradaPeloUsuario; }

  bool xlControlePermitido() const override {
    std::lock_guard<std::mutex> trava(mutexSessao);
    return sessao && sessao->xlControlePermitido();
  }

  void xInterromper() override {
    std::lock_guard<std::mutex> trava(mutexSessao);
    interrompida = true;
    // Only a question still waiting for the customer: a share kept for the
    // call outlives this capture.
    if (sessao && !estado->xlDoChamado(sessao)) sessao->xInterromper();
  }

 private:
  // One stream being read.
  struct Leitor {
    FluxoPortal fluxo;
    std::unique_ptr<QuadrosPipeWire> quadros;
  };

  static std::string xaTamanhos(const std::vector<FluxoPortal>& fs) {
    std::string t;
    for (const FluxoPortal& f : fs)
      t += (t.empty() ? "" : ", ") + std::to_string(f.largura) + "x" + std::to_string(f.altura);
    return t;
  }

  bool xlAbrirSessao(std::string& erro) {
    if (sessao) return true;
    std::string recusa;
    std::shared_ptr<SessaoPortal> doChamado = estado->xoSessaoDoChamado(recusa);
    const std::vector<FluxoPortal> jaDados =
        doChamado ? doChamado->xoFluxos() : std::vector<FluxoPortal>{};
    if (!jaDados.empty()) {
      {
        std::lock_guard<std::mutex> trava(mutexSessao);
        sessao = doChamado;
      }
      fluxos = jaDados;
      xLogInfo("tela remota: compartilhamento já autorizado neste chamado (" +
               xaTamanhos(fluxos) + ")");
      return true;
    }
    if (!recusa.empty()) {
      // The customer's answer in this call holds: no new question.
      erro = recusa;
      xTerminar(erro);
      return false;
    }
    std::shared_ptr<SessaoPortal> s =
        xoCriarSessaoPortal(estado->opcoes.barramento, estado->glib, estado->relogio, erro);
    if (!s) return false;
    {
      std::lock_guard<std::mutex> trava(mutexSessao);
      sessao = s;
      if (interrompida) s->xInterromper();
    }
    const std::string pai =
        estado->opcoes.janelaPai ? estado->opcoes.janelaPai() : xaJanelaPaiX11();
    xLogInfo("tela remota: pedindo ao cliente o compartilhamento da tela (portal)");
    if (!s->xlIniciar(pai, estado->opcoes.limiteConsentimentoMs, erro)) {
      // Whatever went wrong, the user is not asked again by this capture.
      xTerminar(erro);
      return false;
    }
    fluxos = s->xoFluxos();
    if (fluxos.empty()) {
      erro = SessaoPortal::kErroEncerrado;
      xTerminar(erro);
      return false;
    }
    // The desktop's primary monitor, to start the attendant on it.
    if (estado->opcoes.x11) {
      const std::vector<MonitorTela> m = estado->opcoes.x11->xoMonitores();
      estado->xDefinirPrincipal(m.empty() ? MonitorTela{} : m[xnIndicePrincipal(m)]);
    }
    xLogInfo("tela remota: compartilhamento autorizado" +
             std::string(s->xlControlePermitido() ? " com controle" : " só para ver") + " (" +
             xaTamanhos(fluxos) + ")");
    estado->xRegistrar(s);
    estado->xlGuardarNoChamado(s);
    return true;
  }

  // Readers for the streams `usados`: those already reading go on, the
  // others start (each waiting for its first frame), the rest stop.
  bool xlAbrirQuadros(const std::vector<FluxoPortal>& usados, std::string& erro) {
    std::vector<Leitor> novos;
    for (const FluxoPortal& f : usados) {
      const auto lendo = std::find_if(leitores.begin(), leitores.end(), [&](const Leitor& l) {
        return l.quadros && l.fluxo.no == f.no && l.quadros->xoDados() != nullptr &&
               l.quadros->xaFalha().empty();
      });
      if (lendo != leitores.end()) {
        novos.push_back(std::move(*lendo));
        novos.back().fluxo = f;
        continue;
      }
      Leitor l{f, std::make_unique<QuadrosPipeWire>()};
      if (!xlAbrirLeitor(l, erro)) {
        for (Leitor& n : novos) leitores.push_back(std::move(n));
        return false;
      }
      novos.push_back(std::move(l));
    }
    xPararQuadros();
    leitores = std::move(novos);
    return true;
  }

  bool xlAbrirLeitor(Leitor& leitor, std::string& erro) {
    QuadrosPipeWire& quadros = *leitor.quadros;
    const int tentativas = std::max(1, estado->opcoes.tentativasPrimeiroQuadro);
    for (int i = 1; i <= tentativas; ++i) {
      const int fd = sessao->xnAbrirPipeWire(erro);
      if (fd < 0) break;
      if (!quadros.xlIniciar(fd, leitor.fluxo.no, erro)) break;
      if (quadros.xlEsperarQuadro(estado->opcoes.limitePrimeiroQuadroMs)) return true;
      erro = "a imagem da tela não chegou pelo PipeWire";
      if (!quadros.xaFalha().empty()) erro += " (" + quadros.xaFalha() + ")";
      xLogAviso("tela remota: " + erro + " (tentativa " + std::to_string(i) + " de " +
                std::to_string(tentativas) + ")");
      quadros.xParar();
      if (sessao->xlEncerrada()) break;
    }
    quadros.xParar();
    if (sessao->xlEncerrada()) erro = SessaoPortal::kErroEncerrado;
    return false;
  }

  void xPararQuadros() {
    for (Leitor& l : leitores) {
      if (l.quadros) l.quadros->xParar();
    }
    leitores.clear();
  }

  // The share is over for good: the session ends, nothing is asked again.
  void xTerminar(const std::string& porque) {
    encerradaPeloUsuario = true;
    motivo = porque;
    xPararQuadros();
    xSoltarImagem();
    std::shared_ptr<SessaoPortal> s;
    {
      std::lock_guard<std::mutex> trava(mutexSessao);
      s = sessao;
    }
    estado->xTerminado(s, porque);
    if (s) s->xFechar();
  }

  // The picture from the frames held: one stream's own memory when its frame
  // is the picture as it is (what changed as its damage tells), else each
  // stream's part copied into it (all changed).
  void xCompor() {
    if (largura == 0 || leitores.empty()) return;
    if (leitores.size() == 1) {
      const Leitor& l = leitores[0];
      const uint8_t* dados = l.quadros->xoDados();
      if (dados != nullptr && l.quadros->xnLargura() == l.fluxo.largura &&
          l.quadros->xnAltura() == l.fluxo.altura && regiao.x == l.fluxo.x &&
          regiao.y == l.fluxo.y && largura == l.fluxo.largura && altura == l.fluxo.altura &&
          l.quadros->xnPasso() == largura * 4) {
        pixels = const_cast<uint8_t*>(dados);
        if (!l.quadros->xlDano(dano)) grade.xMarcarTudo();
        for (const RetanguloPixels& r : dano) grade.xMarcar(r);
        return;
      }
    }
    grade.xMarcarTudo();
    imagem.resize(static_cast<std::size_t>(largura) * static_cast<std::size_t>(altura) * 4);
    for (const Leitor& l : leitores) {
      xComporFluxo(l.quadros->xoDados(), l.quadros->xnLargura(), l.quadros->xnAltura(),
                   l.quadros->xnPasso(), l.fluxo, regiao, imagem.data(), largura, altura);
    }
    pixels = imagem.data();
  }

  void xSoltarImagem() {
    pixels = nullptr;
    largura = altura = 0;
    regiao = RegiaoCaptura{};
    lerInteira = true;
    mudadosConhecidos = false;
    mudados.clear();
  }

  // Damage is gathered in tiles of the encoder's macroblock; past
  // kMaximoRetangulos rectangles the picture counts as changed whole.
  static constexpr int kLadoTile = 16;
  static constexpr std::size_t kMaximoRetangulos = 24;

  std::shared_ptr<EstadoWayland> estado;
  mutable std::mutex mutexSessao;  // sessao and interrompida, for xInterromper
  std::shared_ptr<SessaoPortal> sessao;
  bool interrompida = false;
  std::vector<FluxoPortal> fluxos;  // the share's streams
  std::vector<Leitor> leitores;     // the streams of the region
  std::vector<uint8_t> imagem;
  // What changed since the last capture (the picture's pixels), and what the
  // last one told.
  GradeMudancas grade;
  std::vector<RetanguloPixels> dano;
  bool lerInteira = true;
  bool mudadosConhecidos = false;
  std::vector<RetanguloPixels> mudados;
  bool encerradaPeloUsuario = false;
  std::string motivo;
};

}  // namespace

std::unique_ptr<CapturaTela> xoCriarCapturaPortal(std::shared_ptr<EstadoWayland> estado) {
  return std::make_unique<CapturaPortal>(std::move(estado));
}

}  // namespace vantor
