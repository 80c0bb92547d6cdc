/*
 * Shows a drawing over a screen region in a borderless X window cut to the drawn pixels. xlMostrar
 * connects and creates the window when they don't exist yet, paints the model, puts the pixels in
 * a pixmap that becomes the window's background, and takes the bounding shape from their alpha.
 * The server repaints a background by itself, so no expose events are handled. xOcultar only
 * unmaps, which lets the next xlMostrar reuse window and connection.
 */
#include "tela/x11/SuperficieDesenhoX11.h"

#include "tela/x11/ConexaoX11.h"
#include "tela/x11/PinturaDesenho.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include <vector>

namespace vantor {

namespace {

class SuperficieDesenhoX11 final : public SuperficieDesenho {
 public:
  explicit SuperficieDesenhoX11(std::string nome) : nomeDisplay(std::move(nome)) {}

  ~SuperficieDesenhoX11() override {
    // This body runs before the members are destroyed, so the connection is still there to destroy
    // the window on.
    if (conexao && janela) {
      XDestroyWindow(conexao->xoDisplay(), janela);
      conexao->xlSincronizar();
    }
  }

  bool xlMostrar(const RegiaoCaptura& regiao, const ModeloDesenho& modelo) override {
    if (regiao.largura <= 0 || regiao.altura <= 0) return false;
    if (!conexao) {
      // Held in `nova` until the SHAPE extension is found too: a failure leaves `conexao` null and
      // the next call tries again.
      auto nova = std::make_unique<ConexaoX11>(nomeDisplay);
      if (!*nova) return false;
      int evento, erro;
      if (!XShapeQueryExtension(nova->xoDisplay(), &evento, &erro)) return false;
      conexao = std::move(nova);
    }
    Display* d = conexao->xoDisplay();
    xDescartarEventos();
    const unsigned w = static_cast<unsigned>(regiao.largura),
                   h = static_cast<unsigned>(regiao.altura);
    if (!janela && !xlCriarJanela(regiao)) return false;

    std::vector<uint32_t> pixels = xoPintarDesenho(modelo, regiao.largura, regiao.altura);
    if (pixels.empty()) return false;
    const int tela = DefaultScreen(d);
    // A background pixmap must have its window's depth; the window copies the root's, which is the
    // default depth.
    const unsigned profundidade = static_cast<unsigned>(DefaultDepth(d, tela));
    Pixmap fundo = XCreatePixmap(d, janela, w, h, profundidade);
    XImage* img =
        XCreateImage(d, DefaultVisual(d, tela), profundidade, ZPixmap, 0, nullptr, w, h, 32, 0);
    if (!img) {
      XFreePixmap(d, fundo);
      return false;
    }
    // 0xAARRGGBB values are already the pixels of a 24-bit TrueColor visual;
    // other visuals go pixel by pixel.
    const bool direto = img->bits_per_pixel == 32 && img->byte_order == LSBFirst &&
                        DefaultVisual(d, tela)->red_mask == 0xFF0000 &&
                        img->bytes_per_line == int(w * 4);
    std::vector<char> dados;
    if (direto) {
      // The image only borrows the vector's memory, so `pixels` must not be resized before
      // XPutImage has read it.
      img->data = reinterpret_cast<char*>(pixels.data());
    } else {
      dados.resize(static_cast<std::size_t>(img->bytes_per_line) * h);
      img->data = dados.data();
      for (unsigned y = 0; y < h; ++y) {
        for (unsigned x = 0; x < w; ++x)
          XPutPixel(img, int(x), int(y), pixels[y * w + x] & 0xFFFFFF);
      }
    }
    GC gc = XCreateGC(d, fundo, 0, nullptr);
    XPutImage(d, fundo, gc, img, 0, 0, 0, 0, w, h);
    XFreeGC(d, gc);
    // XDestroyImage would also free the data, which belongs to a vector; without this it would be
    // freed twice.
    img->data = nullptr;
    XDestroyImage(img);

    // The bounding shape: runs of drawn pixels, row by row.
    std::vector<XRectangle> partes;
    // Drawn pixels at x = 3, 4, 5 and 9 of row 2 give the rectangles {3, 2, 3, 1} and {9, 2, 1,
    // 1}.
    for (unsigned y = 0; y < h; ++y) {
      const uint32_t* linha = &pixels[y * w];
      for (unsigned x = 0; x < w;) {
        if ((linha[x] >> 24) == 0) {
          ++x;
          continue;
        }
        unsigned fim = x;
        while (fim < w && (linha[fim] >> 24) != 0) ++fim;
        partes.push_back({static_cast<short>(x), static_cast<short>(y),
                          static_cast<unsigned short>(fim - x), 1});
        x = fim;
      }
    }
    // The scan goes top-down and left to right with rectangles one row high, which is the order
    // YXBanded promises the server. A drawing without pixels gives no rectangles, and the window
    // then shows nothing.
    XShapeCombineRectangles(d, janela, ShapeBounding, 0, 0, partes.data(),
                            static_cast<int>(partes.size()), ShapeSet, YXBanded);
    XSetWindowBackgroundPixmap(d, janela, fundo);
    XFreePixmap(d, fundo);  // the window keeps it
    XMoveResizeWindow(d, janela, regiao.x, regiao.y, w, h);
    XMapRaised(d, janela);
    // A new background does not repaint a window that is already on screen; clearing it does.
    XClearWindow(d, janela);
    return conexao->xlSincronizar();
  }

  void xOcultar() override {
    if (!conexao || !janela) return;
    xDescartarEventos();
    XUnmapWindow(conexao->xoDisplay(), janela);
    conexao->xlSincronizar();
  }

 private:
  bool xlCriarJanela(const RegiaoCaptura& r) {
    Display* d = conexao->xoDisplay();
    XSetWindowAttributes a{};
    // The window manager leaves such a window alone: it gets no frame and stays at the position
    // asked for.
    a.override_redirect = True;
    a.background_pixmap = None;
    a.border_pixel = 0;
    janela = XCreateWindow(d, DefaultRootWindow(d), r.x, r.y, static_cast<unsigned>(r.largura),
                           static_cast<unsigned>(r.altura), 0, CopyFromParent, InputOutput,
                           CopyFromParent, CWOverrideRedirect | CWBackPixmap | CWBorderPixel, &a);
    // No input region at all: every click goes to the windows below.
    XShapeCombineRectangles(d, janela, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
    XStoreName(d, janela, "Desenho da atendente");
    // On failure `janela` goes back to 0, so the next xlMostrar creates the window again instead
    // of using a bad id.
    if (!conexao->xlSincronizar()) {
      janela = 0;
      return false;
    }
    return true;
  }

  // Nothing is selected, but every client gets the keyboard map notices:
  // they must not pile up.
  void xDescartarEventos() {
    Display* d = conexao->xoDisplay();
    while (XPending(d)) {
      XEvent e;
      XNextEvent(d, &e);
    }
  }

  std::string nomeDisplay;
  std::unique_ptr<ConexaoX11> conexao;
  Window janela = 0;
};

}  // namespace

std::unique_ptr<SuperficieDesenho> xoCriarSuperficieDesenhoX11(const std::string& nome) {
  return std::make_unique<SuperficieDesenhoX11>(nome);
}

}  // namespace vantor
