/*
 * Presents a Wayland desktop as a TelaLocal, and chooses between it and the plain X11 screen for
 * the running session. The screen, its captures and its injectors are given the same
 * EstadoWayland, which is asked for the current session whenever one is needed. With a session,
 * monitors and area come from its streams; without one, they come from the X11 screen in the
 * options, if there is one.
 */
#include "tela/wayland/TelaLocalWayland.h"

#include "base/Log.h"
#include "tela/FluxosPortal.h"
#include "tela/InjetorPortal.h"
#include "tela/wayland/CapturaPortal.h"
#include "tela/wayland/EstadoWayland.h"
#include "tela/wayland/SessaoPortalGio.h"
#include "tela/wayland/TecladoCompositor.h"
#include "tela/x11/TelaLocalX11.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace vantor {

namespace {

class TelaLocalWayland final : public TelaLocal {
 public:
  TelaLocalWayland(OpcoesTelaWayland o, std::shared_ptr<SequenciaGlib> glib, Relogio& relogio)
      : estado(std::make_shared<EstadoWayland>(std::move(o), std::move(glib), relogio)) {}

  std::vector<MonitorTela> xoMonitores() override {
    if (auto s = estado->xoSessaoAtual())
      return xoMonitoresFluxos(s->xoFluxos(), estado->xoPrincipal());
    return estado->opcoes.x11 ? estado->opcoes.x11->xoMonitores() : std::vector<MonitorTela>{};
  }

  bool xlAreaVirtual(int& x, int& y, int& largura, int& altura) override {
    if (auto s = estado->xoSessaoAtual()) {
      const std::vector<MonitorTela> m = xoMonitoresFluxos(s->xoFluxos(), estado->xoPrincipal());
      // A session without streams fails here and does not fall back to the X11 screen.
      if (m.empty()) return false;
      // The area spans the shared streams, not the desktop: when one of two monitors is shared, it
      // is that monitor alone.
      const RegiaoCaptura r = xoRegiaoMonitor(m, m.size() > 1 ? -1 : 0);
      x = r.x, y = r.y, largura = r.largura, altura = r.altura;
      return true;
    }
    return estado->opcoes.x11 && estado->opcoes.x11->xlAreaVirtual(x, y, largura, altura);
  }

  std::unique_ptr<CapturaTela> xoNovaCaptura() override { return xoCriarCapturaPortal(estado); }

  void xDefinirChamado(std::int64_t chamadoId) override { estado->xDefinirChamado(chamadoId); }

  // A layout that cannot be read is logged and does not fail the injector, so the caller's error
  // text is left untouched.
  std::unique_ptr<InjetorEntrada> xoNovoInjetor(std::string&) override {
    // Without the layout, text still goes by keysym.
    std::string erro;
    // This waits on the compositor, with the default limit of 3000 ms for each silence.
    std::shared_ptr<const MapaTeclado> teclado =
        xoCriarMapaTecladoCompositor(estado->opcoes.displayWayland, erro);
    if (!teclado) xLogAviso("tela remota: teclado: " + erro + "; texto enviado por keysym");
    // The lambda owns a share of the state, so the injector can outlive this object. It looks the
    // session up when called, so an injector made before a share starts can serve it later.
    return xoCriarInjetorPortal([e = estado] { return e->xoSessaoAtual(); }, std::move(teclado));
  }

  std::string xaDescricao() const override {
    return "captura Wayland (portal da área de trabalho, PipeWire)";
  }

 private:
  std::shared_ptr<EstadoWayland> estado;
};

}  // namespace

std::unique_ptr<TelaLocal> xoCriarTelaLocalWayland(OpcoesTelaWayland opcoes,
                                                   std::shared_ptr<SequenciaGlib> glib,
                                                   Relogio& relogio) {
  return std::make_unique<TelaLocalWayland>(std::move(opcoes), std::move(glib), relogio);
}

std::unique_ptr<TelaLocal> xoCriarTelaLocal(std::function<std::string()> janelaPai,
                                            std::shared_ptr<SequenciaGlib> glib,
                                            Relogio& relogio, std::string& descricao) {
  const char* tipo = std::getenv("XDG_SESSION_TYPE");
  if (tipo != nullptr && std::strcmp(tipo, "wayland") == 0) {
    std::string erro;
    // `glib` is copied here because it is still needed below, where it is moved.
    if (xlPortalDisponivel("", glib, relogio, erro)) {
      // `barramento` stays "", the same bus that was just probed.
      OpcoesTelaWayland o;
      o.janelaPai = std::move(janelaPai);
      o.x11 = xoCriarTelaLocalX11();
      descricao = "sessão Wayland: tela e controle pelo portal da área de trabalho";
      return xoCriarTelaLocalWayland(std::move(o), std::move(glib), relogio);
    }
    descricao = "sessão Wayland sem portal utilizável (" + erro + "); tela pelo X11 (XWayland)";
  } else {
    descricao = "sessão X11";
  }
  return xoCriarTelaLocalX11();
}

}  // namespace vantor
