#include "tela/wayland/TelaLocalWayland.h"

#include "base/Log.h"
#include "tela/InjetorPortal.h"
#include "tela/wayland/EstadoWayland.h"
#include "tela/wayland/QuadrosPipeWire.h"
#include "tela/wayland/SessaoPortalGio.h"
#include "tela/wayland/TecladoCompositor.h"
#include "tela/x11/TelaLocalX11.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace vantor {

namespace {

std::vector<MonitorTela> xoMonitoresFluxos(const std::vector<FluxoPortal>& fluxos) {
  std::vector<MonitorTela> m;
  for (const FluxoPortal& f : fluxos)
    m.push_back({f.x, f.y, f.largura, f.altura, m.empty()});
  return xoOrdenarMonitores(std::move(m));
}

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
      // The region must lie on the stream; otherwise the whole stream (the
      // monitor the user chose) is shown.
      const FluxoPortal f = fluxo;
      RegiaoCaptura r = pedida;
      if (r.divisor != 1 || r.x < f.x || r.y < f.y ||
          int64_t{r.x} + r.largura > int64_t{f.x} + f.largura ||
          int64_t{r.y} + r.altura > int64_t{f.y} + f.altura) {
        r = RegiaoCaptura{f.x, f.y, f.largura, f.altura, 1};
      }
      int l = 0, a = 0;
      // After the customer's consent every failure ends the share: nothing
      // stays open taking input for a capture that does not run.
      if (!xlTamanhoCaptura(r, l, a, erro) || !xlAbrirQuadros(erro)) {
        xTerminar(erro);
        return false;
      }
      regiao = r;
      largura = l;
      altura = a;
      xCompor();
      return true;
    } catch (const std::exception& e) {
      erro = std::string("a captura da tela falhou: ") + e.what();
    }
    xTerminar(erro);
    return false;
  }

  bool xlCapturar() override {
    if (!sessao || largura == 0) return false;
    if (sessao->xlEncerrada()) {
      xTerminar(SessaoPortal::kErroEncerrado);
      return false;
    }
    try {
      if (quadros.xlNovoQuadro()) {
        xCompor();
      } else if (!quadros.xaFalha().empty()) {
        xLogAviso("tela remota: PipeWire: " + quadros.xaFalha());
        quadros.xParar();
        xSoltarImagem();
        return false;
      }
    } catch (const std::exception& e) {
      xLogErro(std::string("tela remota: a captura da tela falhou: ") + e.what());
      xTerminar(e.what());
      return false;
    }
    // Without a new frame the screen has not changed: the last picture stays.
    return pixels != nullptr;
  }

  void xEncerrar() override {
    xSoltarImagem();
    quadros.xParar();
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

  // The stream's reader holds only the newest frame, so whatever waits here
  // is the latest change; the next xlCapturar shows it.
  bool xlAguardarMudanca(int limiteMs) override {
    if (!sessao || largura == 0 || sessao->xlEncerrada()) return false;
    try {
      if (!quadros.xlEsperarQuadro(limiteMs)) return false;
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
      fluxo = jaDados.front();
      xLogInfo("tela remota: compartilhamento já autorizado neste chamado (" +
               std::to_string(fluxo.largura) + "x" + std::to_string(fluxo.altura) + ")");
      return true;
    }
    if (!recusa.empty()) {
      // The customer's answer in this call holds: no new question.
      erro = recusa;
      xTerminar(erro);
      return false;
    }
    std::shared_ptr<SessaoPortal> s = xoCriarSessaoPortal(estado->opcoes.barramento, erro);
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
    const std::vector<FluxoPortal> fluxos = s->xoFluxos();
    if (fluxos.empty()) {
      erro = SessaoPortal::kErroEncerrado;
      xTerminar(erro);
      return false;
    }
    fluxo = fluxos.front();
    xLogInfo("tela remota: compartilhamento autorizado" +
             std::string(s->xlControlePermitido() ? " com controle" : " só para ver") + " (" +
             std::to_string(fluxo.largura) + "x" + std::to_string(fluxo.altura) + ")");
    estado->xRegistrar(s);
    estado->xlGuardarNoChamado(s);
    return true;
  }

  bool xlAbrirQuadros(std::string& erro) {
    if (quadros.xoDados() != nullptr && quadros.xaFalha().empty()) return true;
    const int tentativas = std::max(1, estado->opcoes.tentativasPrimeiroQuadro);
    for (int i = 1; i <= tentativas; ++i) {
      const int fd = sessao->xnAbrirPipeWire(erro);
      if (fd < 0) break;
      if (!quadros.xlIniciar(fd, fluxo.no, erro)) break;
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

  // The share is over for good: the session ends, nothing is asked again.
  void xTerminar(const std::string& porque) {
    encerradaPeloUsuario = true;
    motivo = porque;
    quadros.xParar();
    xSoltarImagem();
    std::shared_ptr<SessaoPortal> s;
    {
      std::lock_guard<std::mutex> trava(mutexSessao);
      s = sessao;
    }
    estado->xTerminado(s, porque);
    if (s) s->xFechar();
  }

  // The picture from the frame held: the frame's own memory when it is the
  // picture as it is, else the region copied (scaled to the nearest pixel
  // when the frame's size differs from the stream's).
  void xCompor() {
    const uint8_t* dados = quadros.xoDados();
    if (dados == nullptr || largura == 0) return;
    const int fl = quadros.xnLargura(), fa = quadros.xnAltura(), passo = quadros.xnPasso();
    const int rx = regiao.x - fluxo.x, ry = regiao.y - fluxo.y;
    if (fl == fluxo.largura && fa == fluxo.altura && rx == 0 && ry == 0 && largura == fl &&
        altura == fa && passo == largura * 4) {
      pixels = const_cast<uint8_t*>(dados);
      return;
    }
    imagem.resize(static_cast<std::size_t>(largura) * altura * 4);
    const auto origem = [](int64_t p, int64_t tamanhoRegiao, int64_t tamanhoPicture, int64_t desl,
                           int64_t tamanhoFluxo, int64_t tamanhoQuadro) {
      const int64_t logico = desl + p * tamanhoRegiao / tamanhoPicture;
      return std::clamp<int64_t>(logico * tamanhoQuadro / std::max<int64_t>(tamanhoFluxo, 1), 0,
                                 tamanhoQuadro - 1);
    };
    for (int ty = 0; ty < altura; ++ty) {
      const int64_t sy = origem(ty, regiao.altura, altura, ry, fluxo.altura, fa);
      const uint8_t* linha = dados + sy * passo;
      uint8_t* destino = imagem.data() + static_cast<std::size_t>(ty) * largura * 4;
      for (int tx = 0; tx < largura; ++tx) {
        const int64_t sx = origem(tx, regiao.largura, largura, rx, fluxo.largura, fl);
        std::memcpy(destino + static_cast<std::size_t>(tx) * 4, linha + sx * 4, 4);
      }
    }
    pixels = imagem.data();
  }

  void xSoltarImagem() {
    pixels = nullptr;
    largura = altura = 0;
    regiao = RegiaoCaptura{};
  }

  std::shared_ptr<EstadoWayland> estado;
  mutable std::mutex mutexSessao;  // sessao and interrompida, for xInterromper
  std::shared_ptr<SessaoPortal> sessao;
  bool interrompida = false;
  FluxoPortal fluxo;
  QuadrosPipeWire quadros;
  std::vector<uint8_t> imagem;
  bool encerradaPeloUsuario = false;
  std::string motivo;
};

class TelaLocalWayland final : public TelaLocal {
 public:
  explicit TelaLocalWayland(OpcoesTelaWayland o)
      : estado(std::make_shared<EstadoWayland>(std::move(o))) {}

  std::vector<MonitorTela> xoMonitores() override {
    if (auto s = estado->xoSessaoAtual()) return xoMonitoresFluxos(s->xoFluxos());
    return estado->opcoes.x11 ? estado->opcoes.x11->xoMonitores() : std::vector<MonitorTela>{};
  }

  bool xlAreaVirtual(int& x, int& y, int& largura, int& altura) override {
    if (auto s = estado->xoSessaoAtual()) {
      const std::vector<MonitorTela> m = xoMonitoresFluxos(s->xoFluxos());
      if (m.empty()) return false;
      const RegiaoCaptura r = xoRegiaoMonitor(m, m.size() > 1 ? -1 : 0);
      x = r.x, y = r.y, largura = r.largura, altura = r.altura;
      return true;
    }
    return estado->opcoes.x11 && estado->opcoes.x11->xlAreaVirtual(x, y, largura, altura);
  }

  std::unique_ptr<CapturaTela> xoNovaCaptura() override {
    return std::make_unique<CapturaPortal>(estado);
  }

  void xDefinirChamado(std::int64_t chamadoId) override { estado->xDefinirChamado(chamadoId); }

  std::unique_ptr<InjetorEntrada> xoNovoInjetor(std::string&) override {
    // Without the layout, text still goes by keysym.
    std::string erro;
    std::shared_ptr<const MapaTeclado> teclado =
        xoCriarMapaTecladoCompositor(estado->opcoes.displayWayland, erro);
    if (!teclado) xLogAviso("tela remota: teclado: " + erro + "; texto enviado por keysym");
    return xoCriarInjetorPortal([e = estado] { return e->xoSessaoAtual(); }, std::move(teclado));
  }

  std::string xaDescricao() const override {
    return "captura Wayland (portal da área de trabalho, PipeWire)";
  }

 private:
  std::shared_ptr<EstadoWayland> estado;
};

}  // namespace

std::unique_ptr<TelaLocal> xoCriarTelaLocalWayland(OpcoesTelaWayland opcoes) {
  return std::make_unique<TelaLocalWayland>(std::move(opcoes));
}

std::unique_ptr<TelaLocal> xoCriarTelaLocal(std::function<std::string()> janelaPai,
                                            std::string& descricao) {
  const char* tipo = std::getenv("XDG_SESSION_TYPE");
  if (tipo != nullptr && std::strcmp(tipo, "wayland") == 0) {
    std::string erro;
    if (xlPortalDisponivel("", erro)) {
      OpcoesTelaWayland o;
      o.janelaPai = std::move(janelaPai);
      o.x11 = xoCriarTelaLocalX11();
      descricao = "sessão Wayland: tela e controle pelo portal da área de trabalho";
      return xoCriarTelaLocalWayland(std::move(o));
    }
    descricao = "sessão Wayland sem portal utilizável (" + erro + "); tela pelo X11 (XWayland)";
  } else {
    descricao = "sessão X11";
  }
  return xoCriarTelaLocalX11();
}

}  // namespace vantor
