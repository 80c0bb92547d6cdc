#include "tela/x11/CapturaX11.h"

#include "midia/ConversaoPixels.h"
#include "tela/x11/ConexaoX11.h"
#include "tela/x11/MudancasX11.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xfixes.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <vector>

namespace vantor {

namespace {

class CapturaX11 final : public CapturaTela {
 public:
  explicit CapturaX11(std::string nome) : nomeDisplay(std::move(nome)) {}
  ~CapturaX11() override { xEncerrar(); }

  bool xlIniciar(const RegiaoCaptura& nova, std::string& erro) override;
  bool xlCapturar() override;
  void xEncerrar() override;
  bool xlAvisaMudancas() const override { return mudancas.xlAtivo(); }
  bool xlAguardarMudanca(int limiteMs) override { return mudancas.xlAguardar(limiteMs); }

 private:
  bool xlFalhar(const std::string& texto, std::string& erro) {
    erro = texto;
    xEncerrar();
    return false;
  }
  void xDesenharPonteiro();

  std::string nomeDisplay;
  std::unique_ptr<ConexaoX11> conexao;
  XImage* imagem = nullptr;
  XShmSegmentInfo segmento{};
  bool anexado = false;
  bool segmentoPendente = false;  // created and not yet marked for removal
  bool temXfixes = false;
  // Without the DAMAGE extension the transmitter reads at fixed ticks.
  MudancasX11 mudancas;
  std::vector<uint8_t> reduzida;  // the picture when the divisor is above 1
  std::vector<uint32_t> cursor;
};

bool CapturaX11::xlIniciar(const RegiaoCaptura& nova, std::string& erro) {
  xEncerrar();
  int l, a;
  if (!xlTamanhoCaptura(nova, l, a, erro)) return false;

  conexao = std::make_unique<ConexaoX11>(nomeDisplay);
  if (!*conexao) return xlFalhar(xaErroAbrirDisplay(nomeDisplay), erro);
  Display* d = conexao->xoDisplay();
  if (!XShmQueryExtension(d))
    return xlFalhar("a tela X não oferece memória compartilhada (MIT-SHM)", erro);

  const int tela = DefaultScreen(d);
  const int larguraRaiz = DisplayWidth(d, tela), alturaRaiz = DisplayHeight(d, tela);
  // The copied rectangle must lie inside the root window.
  const int64_t direita = int64_t{nova.x} + int64_t{l} * nova.divisor;
  const int64_t baixo = int64_t{nova.y} + int64_t{a} * nova.divisor;
  if (nova.x < 0 || nova.y < 0 || direita > larguraRaiz || baixo > alturaRaiz) {
    return xlFalhar("a região está fora da tela", erro);
  }

  Visual* visual = DefaultVisual(d, tela);
  const int profundidade = DefaultDepth(d, tela);
  if (visual->c_class != TrueColor || visual->red_mask != 0xFF0000 ||
      visual->green_mask != 0xFF00 || visual->blue_mask != 0xFF ||
      (profundidade != 24 && profundidade != 32)) {
    return xlFalhar("formato de pixel da tela não suportado (profundidade " +
                        std::to_string(profundidade) + ")",
                    erro);
  }
  const unsigned lc = static_cast<unsigned>(l * nova.divisor),
                 ac = static_cast<unsigned>(a * nova.divisor);
  imagem = XShmCreateImage(d, visual, static_cast<unsigned>(profundidade), ZPixmap, nullptr,
                           &segmento, lc, ac);
  if (!imagem) return xlFalhar("XShmCreateImage falhou", erro);
  if (imagem->bits_per_pixel != 32 || imagem->byte_order != LSBFirst) {
    return xlFalhar("formato de pixel da tela não suportado", erro);
  }
  segmento.shmid =
      shmget(IPC_PRIVATE, static_cast<std::size_t>(imagem->bytes_per_line) * ac, IPC_CREAT | 0600);
  if (segmento.shmid < 0) return xlFalhar("shmget falhou", erro);
  segmentoPendente = true;
  segmento.shmaddr = imagem->data = static_cast<char*>(shmat(segmento.shmid, nullptr, 0));
  if (segmento.shmaddr == reinterpret_cast<char*>(-1)) {
    segmento.shmaddr = imagem->data = nullptr;
    return xlFalhar("shmat falhou", erro);
  }
  segmento.readOnly = False;
  if (!XShmAttach(d, &segmento) || !conexao->xlSincronizar())
    return xlFalhar("XShmAttach falhou", erro);
  anexado = true;
  // Marked for removal now: it goes away with the last detach, even if the
  // process dies.
  shmctl(segmento.shmid, IPC_RMID, nullptr);
  segmentoPendente = false;

  int evento, erroBase;
  temXfixes = XFixesQueryExtension(d, &evento, &erroBase);
  mudancas.xlIniciar(*conexao, nova.x, nova.y, l * nova.divisor, a * nova.divisor, temXfixes);

  regiao = nova;
  largura = l;
  altura = a;
  if (nova.divisor > 1) {
    reduzida.assign(static_cast<std::size_t>(l) * a * 4, 0);
    pixels = reduzida.data();
  } else {
    pixels = reinterpret_cast<uint8_t*>(imagem->data);
  }
  return true;
}

bool CapturaX11::xlCapturar() {
  if (!imagem || !anexado) return false;
  Display* d = conexao->xoDisplay();
  mudancas.xAntesDeLer();
  if (!XShmGetImage(d, DefaultRootWindow(d), imagem, regiao.x, regiao.y, AllPlanes) ||
      !conexao->xlSincronizar()) {
    return false;
  }
  if (regiao.divisor > 1) {
    xReduzirBgra(reinterpret_cast<const uint8_t*>(imagem->data), imagem->bytes_per_line,
                 regiao.divisor, reduzida.data(), largura, altura);
  }
  xDesenharPonteiro();
  return true;
}

void CapturaX11::xDesenharPonteiro() {
  if (!temXfixes) return;
  XFixesCursorImage* c = XFixesGetCursorImage(conexao->xoDisplay());
  if (!c) return;
  mudancas.xPonteiroDesenhado(c->x, c->y, c->cursor_serial);
  if (c->width > 0 && c->height > 0 && c->width <= 512 && c->height <= 512) {
    // Xlib hands the 32-bit ARGB values over in longs.
    cursor.resize(static_cast<std::size_t>(c->width) * c->height);
    for (std::size_t i = 0; i < cursor.size(); ++i) cursor[i] = static_cast<uint32_t>(c->pixels[i]);
    const int x = (c->x - regiao.x) / regiao.divisor - c->xhot;
    const int y = (c->y - regiao.y) / regiao.divisor - c->yhot;
    xDesenharCursor(pixels, largura * 4, largura, altura, cursor.data(), c->width, c->height, x, y);
  }
  XFree(c);
}

void CapturaX11::xEncerrar() {
  // The shared image goes before the display is closed.
  if (imagem) {
    if (anexado) {
      XShmDetach(conexao->xoDisplay(), &segmento);
      conexao->xlSincronizar();
    }
    imagem->data = nullptr;
    XDestroyImage(imagem);
    imagem = nullptr;
  }
  if (segmento.shmaddr) shmdt(segmento.shmaddr);
  if (segmentoPendente) shmctl(segmento.shmid, IPC_RMID, nullptr);
  segmentoPendente = false;
  segmento = XShmSegmentInfo{};
  anexado = false;
  mudancas.xEncerrar();
  conexao.reset();
  reduzida.clear();
  reduzida.shrink_to_fit();
  pixels = nullptr;
  largura = altura = 0;
  regiao = RegiaoCaptura{};
}

}  // namespace

std::unique_ptr<CapturaTela> xoCriarCapturaX11(const std::string& nome) {
  return std::make_unique<CapturaX11>(nome);
}

}  // namespace vantor
