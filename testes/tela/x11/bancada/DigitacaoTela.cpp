/*
 * Measures what one typed character costs when only the changed part of the screen is processed.
 * PaginaTexto draws a page of text and then one character per frame; the benchmark waits for the
 * change notice, captures, converts into the encoder's picture and encodes the changed
 * macroblocks, reading the thread's processor clock between steps. The page has to be on screen
 * before the opening full capture, and that capture has to be encoded before the partial frames
 * that build on it. Afterwards a scrolling scene covers the page and ffmpeg is measured on the
 * same display, so the two never compete for the processor.
 */
#include "DigitacaoTela.h"

#include "../XvfbProprio.h"
#include "MedidasBancada.h"
#include "midia/MacroblocosI420.h"
#include "midia/Vp8.h"
#include "tela/ConversaoCaptura.h"
#include "tela/x11/TelaLocalX11.h"

#include <X11/Xlib.h>
#include <sys/resource.h>
#include <vpx/vpx_image.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace vantor {

namespace {

constexpr int kLargura = 1920, kAltura = 1080, kQps = 15, kSegundos = 10, kKbps = 1500;

// A page of text over the whole screen, one of its lines left blank: there
// characters are typed one at a time, a caret after the last one, as in an
// editor.
class PaginaTexto {
 public:
  explicit PaginaTexto(const std::string& display) : d(XOpenDisplay(display.c_str())) {
    if (!d) return;
    const int tela = DefaultScreen(d);
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.background_pixel = WhitePixel(d, tela);
    j = XCreateWindow(d, DefaultRootWindow(d), 0, 0, kLargura, kAltura, 0, CopyFromParent,
                      InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
    XMapRaised(d, j);
    gc = DefaultGC(d, tela);
    XSetForeground(d, gc, BlackPixel(d, tela));
    XSetBackground(d, gc, WhitePixel(d, tela));
    // The cell size comes from the font the GC already uses; if the query fails, the defaults of
    // 6, 10 and 13 pixels remain.
    if (XFontStruct* f = XQueryFont(d, XGContextFromGC(gc))) {
      larguraLetra = f->max_bounds.width;
      subida = f->ascent;
      altura = f->ascent + f->descent;
      XFreeFontInfo(nullptr, f, 0);
    }
    XSync(d, False);
    // Baselines run 14, 30, 46 and so on. n advances on the skipped line too, and each line starts
    // one character further into the text, so neighbouring lines differ.
    for (int y = 14, n = 0; y < kAltura; y += 16, ++n) {
      if (y == kLinhaDigitada) continue;
      const std::string texto = (kTexto.substr(static_cast<std::size_t>(n) % kTexto.size()) +
                                 kTexto + kTexto + kTexto)
                                    .substr(0, 300);
      XDrawString(d, j, gc, 4, y, texto.c_str(), static_cast<int>(texto.size()));
    }
    XSync(d, False);
  }
  ~PaginaTexto() {
    if (d) XCloseDisplay(d);
  }
  PaginaTexto(const PaginaTexto&) = delete;
  PaginaTexto& operator=(const PaginaTexto&) = delete;

  bool xlAberta() const { return d != nullptr; }

  // The next character, over the caret, and the caret after it; the line
  // starts again past 300 characters.
  void xDigitar() {
    // With 6-pixel letters, column 0 is drawn at x = 4 and column 299 at 4 + 1794 = 1798.
    // Character 300 returns to column 0 and wipes the full line first, so that frame changes a
    // much wider area than the others.
    const int coluna = digitados % 300;
    const int x = 4 + coluna * larguraLetra;
    if (coluna == 0) XClearArea(d, j, 0, kLinhaDigitada - subida, kLargura, altura, False);
    const char c = kTexto[static_cast<std::size_t>(digitados) % kTexto.size()];
    // The image variant also paints the cell's background, which erases the caret left at this x
    // by the previous call; plain XDrawString would leave it showing through.
    XDrawImageString(d, j, gc, x, kLinhaDigitada, &c, 1);
    XFillRectangle(d, j, gc, x + larguraLetra, kLinhaDigitada - subida, 1,
                   static_cast<unsigned>(altura));
    // Waits until the server has carried out the drawing. Left in Xlib's buffer, the requests
    // would cause no change for the capture to be told of.
    XSync(d, False);
    ++digitados;
  }

 private:
  // 14 + 704 = 718, which must be one of the constructor's baselines, or no line would be left
  // blank.
  static constexpr int kLinhaDigitada = 14 + 16 * 44;  // the blank line's baseline
  inline static const std::string kTexto =
      "O atendente ve a tela e ajuda a configurar o sistema: cadastro, relatorios, backup, "
      "0123456789 ";
  Display* d;
  Window j = 0;
  GC gc = nullptr;
  int larguraLetra = 6, subida = 10, altura = 13;
  int digitados = 0;
};

}  // namespace

int xnBancadaDigitacao(int caracteres, int cpuUsed) {
  // Declared before the page so that it is destroyed after it: the page closes its connection
  // while the server still runs.
  XvfbProprio servidor(kLargura, kAltura);
  if (servidor.xaNome().empty()) {
    std::fprintf(stderr, "Xvfb não iniciou\n");
    return 1;
  }
  PaginaTexto pagina(servidor.xaNome());
  if (!pagina.xlAberta()) {
    std::fprintf(stderr, "a cena não abriu o display\n");
    return 1;
  }
  auto captura = xoCriarTelaLocalX11(servidor.xaNome())->xoNovaCaptura();
  std::string erro;
  if (!captura->xlIniciar({0, 0, kLargura, kAltura, 1}, erro)) {
    std::fprintf(stderr, "captura: %s\n", erro.c_str());
    return 1;
  }
  if (!captura->xlAvisaMudancas()) {
    std::fprintf(stderr, "a tela não tem a extensão DAMAGE: nada a medir\n");
    return 1;
  }
  CodificadorVp8 codificador;
  if (!codificador.xlIniciar({kLargura, kAltura, kKbps, kThreadsVp8, cpuUsed}, erro)) {
    std::fprintf(stderr, "VP8: %s\n", erro.c_str());
    return 1;
  }
  // The plane pointers are taken once and used for every frame, so each conversion writes straight
  // into the encoder's picture. This relies on that picture staying in place for the whole run.
  vpx_image& img = *codificador.xoImagem();
  const PlanosI420 planos{img.planes[VPX_PLANE_Y], img.stride[VPX_PLANE_Y],
                          img.planes[VPX_PLANE_U], img.stride[VPX_PLANE_U],
                          img.planes[VPX_PLANE_V], img.stride[VPX_PLANE_V]};
  ConversaoCaptura conversao;
  uint64_t bytes = 0;
  const auto aoQuadro = [&bytes](const uint8_t*, unsigned t, bool, int64_t) { bytes += t; };
  // Integer division gives 66 ms. pts carries on from the opening frames into the typing loop,
  // starting there at 4 × 66 = 264, because libvpx needs timestamps that keep rising.
  constexpr int64_t duracao = 1000 / kQps;

  // As the transmitter starts: the screen read whole into a key frame, then
  // three whole repeats that refine it.
  int64_t pts = 0;
  if (!captura->xlCapturar()) {
    std::fprintf(stderr, "captura falhou\n");
    return 1;
  }
  conversao.xConverter(*captura, 1, planos, kLargura, kAltura, false);
  for (int i = 0; i < 4; ++i, pts += duracao) {
    if (!codificador.xlCodificar(pts, duracao, i == 0, aoQuadro, erro)) {
      std::fprintf(stderr, "VP8: %s\n", erro.c_str());
      return 1;
    }
  }

  // Drops the key frame and its repeats, so the average covers typed characters only.
  bytes = 0;
  double cpuCaptura = 0, cpuConversao = 0, cpuCodificacao = 0;
  long macroblocos = 0, convertidos = 0;
  int inteiros = 0;
  rusage antes, depois;
  getrusage(RUSAGE_SELF, &antes);
  const auto inicio = std::chrono::steady_clock::now();
  for (int i = 0; i < caracteres; ++i, pts += duracao) {
    // Due times are counted from the start (0, 66, 133, 200 ms), so a late frame does not push
    // back the ones after it.
    std::this_thread::sleep_until(inicio + std::chrono::milliseconds(i * 1000 / kQps));
    pagina.xDigitar();
    // The transmitter's turn: told of the change, then it reads what changed.
    const double t0 = xdCpuThread();
    // Time spent blocked here costs nothing on the thread's processor clock. The order matters:
    // the capture runs only once the change has been announced.
    if (!captura->xlAguardarMudanca(1000) || !captura->xlCapturar()) {
      std::fprintf(stderr, "a mudança não foi avisada ou a captura falhou\n");
      return 1;
    }
    const double t1 = xdCpuThread();
    conversao.xConverter(*captura, 1, planos, kLargura, kAltura, true);
    const double t2 = xdCpuThread();
    if (!codificador.xlCodificarMudados(pts, duracao, false, conversao.xoMudados(), aoQuadro,
                                        erro)) {
      std::fprintf(stderr, "VP8: %s\n", erro.c_str());
      return 1;
    }
    const double t3 = xdCpuThread();
    cpuCaptura += t1 - t0;
    cpuConversao += t2 - t1;
    cpuCodificacao += t3 - t2;
    // Adding up the map's bytes counts the changed macroblocks, given that each mark is 1.
    for (uint8_t m : conversao.xoMudados()) macroblocos += m;
    convertidos += conversao.xnConvertidos();
    // A frame counts as whole when all 1920 × 1080 = 2,073,600 pixels were converted.
    if (conversao.xnConvertidos() == long{kLargura} * kAltura) ++inteiros;
  }
  getrusage(RUSAGE_SELF, &depois);
  const double n = caracteres;
  const double msCaptura = cpuCaptura * 1000 / n, msConversao = cpuConversao * 1000 / n,
               msCodificacao = cpuCodificacao * 1000 / n;
  // The three parts come from this thread's clock; work done on any other thread shows up only in
  // the process figure below.
  const double nosso = msCaptura + msConversao + msCodificacao;
  // The page's own drawing (one character a frame) is in the process's.
  const double processo = (xdCpu(depois) - xdCpu(antes)) * 1000 / n;

  // ffmpeg on the same display, the full-screen scene, for kSegundos.
  std::atomic<bool> parar{false};
  // Started only after the typing figures are taken, so its drawing is not in them. The half
  // second lets its window cover the page before ffmpeg begins to record.
  std::thread cena(xCenaRolando, servidor.xaNome(), kLargura, kAltura, kQps, std::ref(parar));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const MedidaFfmpeg ffmpeg =
      xoMedirFfmpeg(servidor.xaNome(), kLargura, kAltura, kQps, kSegundos, kKbps);
  // Must come before the join, since the scene loops until it sees this flag.
  parar = true;
  cena.join();

  std::printf(
      "%d caracteres digitados, um por quadro, %dx%d a %d quadros/s, página de texto, velocidade "
      "%d\n",
      caracteres, kLargura, kAltura, kQps, cpuUsed);
  std::printf(
      "nosso, caminho parcial (retângulos danificados, conversão deles, VP8 com mapa ativo): "
      "%.2f ms de CPU por quadro\n",
      nosso);
  std::printf("  captura %.2f ms, conversão %.2f ms, codificação %.2f ms (processo inteiro %.2f ms)\n",
              msCaptura, msConversao, msCodificacao, processo);
  // The total is 120 × 68 = 8160 macroblocks: 1080 / 16 is 67.5, and the partial row counts as a
  // full one.
  std::printf(
      "  por quadro: %.1f macroblocos codificados de %d, %.0f pixels convertidos, %.0f bytes; "
      "%d lidos inteiros\n",
      static_cast<double>(macroblocos) / n, ((kLargura + 15) / 16) * ((kAltura + 15) / 16),
      static_cast<double>(convertidos) / n, static_cast<double>(bytes) / n, inteiros);
  // Also protects the division below, as a failed measurement leaves -1 here.
  if (ffmpeg.cpuPorQuadroMs > 0) {
    std::printf(
        "ffmpeg x11grab + libvpx, 1 thread, texto rolando na tela inteira: %.2f ms de CPU por "
        "quadro (%ld quadros)\n",
        ffmpeg.cpuPorQuadroMs, ffmpeg.quadros);
    std::printf("razão caractere digitado/ffmpeg: %.3f (alvo <= 0.1)\n",
                nosso / ffmpeg.cpuPorQuadroMs);
  } else {
    std::printf("ffmpeg não pôde ser executado (instale: apt-get install ffmpeg)\n");
  }
  return 0;
}

}  // namespace vantor
