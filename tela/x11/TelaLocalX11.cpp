/*
 * Answers questions about an X display through a connection that lives only for that call, and
 * hands the display's name to the factories of captures and injectors, so no connection is shared.
 */
#include "tela/x11/TelaLocalX11.h"

#include "tela/x11/CapturaX11.h"
#include "tela/x11/ConexaoX11.h"
#include "tela/x11/InjetorX11.h"
#include "tela/x11/MonitoresX11.h"

namespace vantor {

namespace {

class TelaLocalX11 final : public TelaLocal {
 public:
  explicit TelaLocalX11(std::string nome) : nomeDisplay(std::move(nome)) {}

  std::vector<MonitorTela> xoMonitores() override {
    ConexaoX11 c(nomeDisplay);
    if (!c) return {};
    return xoMonitoresX11(c.xoDisplay());
  }

  bool xlAreaVirtual(int& x, int& y, int& largura, int& altura) override {
    ConexaoX11 c(nomeDisplay);
    // The four outputs are still untouched here, so they count only after true.
    if (!c) return false;
    const int tela = DefaultScreen(c.xoDisplay());
    x = 0;
    y = 0;
    // Xlib keeps the size read at connection time, so connecting anew picks up a resize; two
    // 1920x1080 monitors side by side give 3840 by 1080.
    largura = DisplayWidth(c.xoDisplay(), tela);
    altura = DisplayHeight(c.xoDisplay(), tela);
    return true;
  }

  std::unique_ptr<CapturaTela> xoNovaCaptura() override { return xoCriarCapturaX11(nomeDisplay); }

  std::unique_ptr<InjetorEntrada> xoNovoInjetor(std::string& erro) override {
    return xoCriarInjetorX11(nomeDisplay, erro);
  }

 private:
  std::string nomeDisplay;
};

}  // namespace

std::unique_ptr<TelaLocal> xoCriarTelaLocalX11(const std::string& nome) {
  return std::make_unique<TelaLocalX11>(nome);
}

}  // namespace vantor
