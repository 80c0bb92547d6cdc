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

#include <algorithm>
#include <cstring>
#include <vector>

namespace vantor {

namespace {

// Damage is gathered in tiles of this many picture pixels (the encoder's
// macroblock); past kMaximoRetangulos rectangles, or past kFracaoParcial of
// the picture, the whole region is read in one request instead.
constexpr int kLadoTile = 16;
constexpr std::size_t kMaximoRetangulos = 24;
constexpr double kFracaoParcial = 0.5;

class CapturaX11 final : public CapturaTela {
 public:
  explicit CapturaX11(std::string nome) : nomeDisplay(std::move(nome)) {}
  ~CapturaX11() override { xEncerrar(); }

  bool xlIniciar(const RegiaoCaptura& nova, std::string& erro) override;
  bool xlCapturar() override;
  void xEncerrar() override;
  bool xlAvisaMudancas() const override { return mudancas.xlAtivo(); }
  bool xlAguardarMudanca(int limiteMs) override { return mudancas.xlAguardar(limiteMs); }
  bool xlRetangulosMudados(std::vector<RetanguloPixels>& r) const override {
    r = mudados;
    return mudadosConhecidos;
  }
  void xLerInteiraNaProxima() override { lerInteira = true; }

 private:
  bool xlFalhar(const std::string& texto, std::string& erro) {
    erro = texto;
    xEncerrar();
    return false;
  }
  // The root's rectangle r (in the region's pixels) read into the picture
  // through the scratch part of the shared segment.
  bool xlLerRetangulo(const RetanguloPixels& r);
  // The region's rectangle r (its pixels) halved into the picture.
  void xReduzir(const RetanguloPixels& r);
  void xDesenharPonteiro();

  std::string nomeDisplay;
  std::unique_ptr<ConexaoX11> conexao;
  XImage* imagem = nullptr;
  Visual* visual = nullptr;
  int profundidade = 0;
  // The segment holds the image, then a scratch part of `rascunho` bytes
  // where each damaged rectangle is read before it is copied into place.
  std::size_t rascunho = 0;
  XShmSegmentInfo segmento{};
  bool anexado = false;
  bool segmentoPendente = false;  // created and not yet marked for removal
  bool temXfixes = false;
  // Without the DAMAGE extension the transmitter reads at fixed ticks.
  MudancasX11 mudancas;
  std::vector<uint8_t> reduzida;  // the picture when the divisor is above 1
  std::vector<uint32_t> cursor;
  GradeMudancas grade;  // in the region's pixels
  // The pointer as drawn on the picture (its pixels); no area: none drawn.
  RetanguloPixels ponteiro;
  bool lerInteira = true;
  bool mudadosConhecidos = false;
  std::vector<RetanguloPixels> mudados;  // in the picture's pixels
  std::vector<RetanguloPixels> lidos;    // in the region's pixels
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

  visual = DefaultVisual(d, tela);
  profundidade = DefaultDepth(d, tela);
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
  const std::size_t bytesImagem = static_cast<std::size_t>(imagem->bytes_per_line) * ac;
  rascunho = static_cast<std::size_t>(static_cast<double>(bytesImagem) * kFracaoParcial) + 4096;
  segmento.shmid = shmget(IPC_PRIVATE, bytesImagem + rascunho, IPC_CREAT | 0600);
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
  const int lado = kLadoTile * nova.divisor;
  mudancas.xlIniciar(*conexao, nova.x, nova.y, l * nova.divisor, a * nova.divisor, temXfixes,
                     lado);
  grade.xDefinir(l * nova.divisor, a * nova.divisor, lado);
  lerInteira = true;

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
  mudadosConhecidos = false;
  mudados.clear();
  if (!imagem || !anexado) return false;
  Display* d = conexao->xoDisplay();
  const int div = regiao.divisor;
  // What to read: the damage, and where the pointer was drawn (its pixels
  // come back from the screen).
  grade.xLimpar();
  mudancas.xAntesDeLer(grade);
  if (lerInteira) grade.xMarcarTudo();
  grade.xMarcar({ponteiro.x * div, ponteiro.y * div, ponteiro.largura * div,
                 ponteiro.altura * div});
  // Each rectangle must fit the scratch part (rows joined into spans may
  // not).
  const bool parcial =
      grade.xlRetangulos(kMaximoRetangulos, kFracaoParcial, lidos) &&
      std::all_of(lidos.begin(), lidos.end(), [this](const RetanguloPixels& r) {
        return static_cast<std::size_t>(r.largura) * r.altura * 4 <= rascunho;
      });
  // A failure leaves the picture partly read: the next capture reads it all.
  lerInteira = true;
  if (!parcial) {
    if (!XShmGetImage(d, DefaultRootWindow(d), imagem, regiao.x, regiao.y, AllPlanes) ||
        !conexao->xlSincronizar()) {
      return false;
    }
    if (div > 1) xReduzir({0, 0, largura * div, altura * div});
  } else {
    for (const RetanguloPixels& r : lidos) {
      if (!xlLerRetangulo(r)) return false;
    }
    if (!conexao->xlSincronizar()) return false;
    if (div > 1) {
      for (const RetanguloPixels& r : lidos) xReduzir(r);
    }
  }
  lerInteira = false;
  xDesenharPonteiro();
  if (!parcial) return true;
  // Told: what was read and where the pointer is now, in the picture's
  // pixels (the tiles are whole picture pixels).
  grade.xMarcar({ponteiro.x * div, ponteiro.y * div, ponteiro.largura * div,
                 ponteiro.altura * div});
  mudadosConhecidos = grade.xlRetangulos(kMaximoRetangulos, 1.0, mudados);
  for (RetanguloPixels& r : mudados) {
    r = {r.x / div, r.y / div, std::min(r.largura / div, largura - r.x / div),
         std::min(r.altura / div, altura - r.y / div)};
  }
  return true;
}

bool CapturaX11::xlLerRetangulo(const RetanguloPixels& r) {
  char* area = imagem->data + static_cast<std::size_t>(imagem->bytes_per_line) * imagem->height;
  XImage* parte =
      XShmCreateImage(conexao->xoDisplay(), visual, static_cast<unsigned>(profundidade), ZPixmap,
                      area, &segmento, static_cast<unsigned>(r.largura),
                      static_cast<unsigned>(r.altura));
  if (!parte) return false;
  Display* d = conexao->xoDisplay();
  const bool ok = parte->bytes_per_line == r.largura * 4 &&
                  XShmGetImage(d, DefaultRootWindow(d), parte, regiao.x + r.x, regiao.y + r.y,
                               AllPlanes);
  parte->data = nullptr;
  XDestroyImage(parte);
  if (!ok) return false;
  for (int y = 0; y < r.altura; ++y) {
    std::memcpy(imagem->data + static_cast<std::size_t>(r.y + y) * imagem->bytes_per_line +
                    static_cast<std::size_t>(r.x) * 4,
                area + static_cast<std::size_t>(y) * r.largura * 4,
                static_cast<std::size_t>(r.largura) * 4);
  }
  return true;
}

void CapturaX11::xReduzir(const RetanguloPixels& r) {
  const int div = regiao.divisor;
  const int x0 = r.x / div, y0 = r.y / div;
  const int l = std::min((r.x + r.largura + div - 1) / div, largura) - x0;
  const int a = std::min((r.y + r.altura + div - 1) / div, altura) - y0;
  if (l <= 0 || a <= 0) return;
  // Into rows of the picture's own stride: one row at a time.
  for (int y = 0; y < a; ++y) {
    xReduzirBgra(reinterpret_cast<const uint8_t*>(imagem->data) +
                     static_cast<std::size_t>(y0 + y) * div * imagem->bytes_per_line +
                     static_cast<std::size_t>(x0) * div * 4,
                 imagem->bytes_per_line, div,
                 reduzida.data() + (static_cast<std::size_t>(y0 + y) * largura + x0) * 4, l, 1);
  }
}

void CapturaX11::xDesenharPonteiro() {
  ponteiro = RetanguloPixels{};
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
    // Clipped to the picture, whose pixels under it the next capture reads
    // again.
    const int x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int x1 = std::min(x + static_cast<int>(c->width), largura);
    const int y1 = std::min(y + static_cast<int>(c->height), altura);
    if (x1 > x0 && y1 > y0) ponteiro = {x0, y0, x1 - x0, y1 - y0};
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
  rascunho = 0;
  visual = nullptr;
  ponteiro = RetanguloPixels{};
  lerInteira = true;
  mudadosConhecidos = false;
  mudados.clear();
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
