/*
 * Relates three kinds of coordinates: the streams' rectangles on the desktop, the captured region
 * over them, and the pixels of each stream's own frame. The streams become monitors and a bounding
 * box, xoFluxosDaRegiao uses that box to pick the streams a region needs, and xComporFluxo then
 * paints one of them at a time into a shared picture. Nothing is kept between calls.
 */
#include "tela/FluxosPortal.h"

#include <algorithm>
#include <cstring>

namespace vantor {

namespace {

// 64-bit edges: a stream far out must not overflow a sum.
bool xlDentro(const RegiaoCaptura& r, int64_t x, int64_t y, int64_t l, int64_t a) {
  return r.x >= x && r.y >= y && int64_t{r.x} + r.largura <= x + l &&
         int64_t{r.y} + r.altura <= y + a;
}

// Right and bottom edges are exclusive, so a stream that merely touches the region's border does
// not meet it.
bool xlEncontra(const RegiaoCaptura& r, const FluxoPortal& f) {
  return r.x < int64_t{f.x} + f.largura && f.x < int64_t{r.x} + r.largura &&
         r.y < int64_t{f.y} + f.altura && f.y < int64_t{r.y} + r.altura;
}

// For each picture position along one side, the frame position that shows
// it, or -1 where the stream does not lie.
std::vector<int> xoOrigens(int tamanhoImagem, int64_t inicioRegiao, int64_t tamanhoRegiao,
                           int64_t inicioFluxo, int64_t tamanhoFluxo, int tamanhoQuadro) {
  std::vector<int> origem(static_cast<std::size_t>(tamanhoImagem), -1);
  for (int p = 0; p < tamanhoImagem; ++p) {
    // Two scalings in a row, from picture to desktop to frame. With a region of 200 from 0 shown
    // in 100 pixels, position 30 is desktop 60; in a stream from 50, 100 long, with a frame of
    // 200, that is frame position (60 - 50) * 200 / 100 = 20.
    const int64_t logico = inicioRegiao + p * tamanhoRegiao / tamanhoImagem;
    if (logico < inicioFluxo || logico >= inicioFluxo + tamanhoFluxo) continue;
    const int64_t q = (logico - inicioFluxo) * tamanhoQuadro / std::max<int64_t>(tamanhoFluxo, 1);
    origem[static_cast<std::size_t>(p)] =
        static_cast<int>(std::clamp<int64_t>(q, 0, tamanhoQuadro - 1));
  }
  return origem;
}

}  // namespace

std::vector<MonitorTela> xoMonitoresFluxos(const std::vector<FluxoPortal>& fluxos,
                                           const MonitorTela& principal) {
  std::vector<MonitorTela> m;
  for (const FluxoPortal& f : fluxos) {
    // The area check keeps an empty principal from matching a stream that has no size either.
    const bool igual = principal.largura > 0 && principal.altura > 0 && f.x == principal.x &&
                       f.y == principal.y && f.largura == principal.largura &&
                       f.altura == principal.altura;
    // Only the first stream that matches.
    const bool jaMarcado = std::any_of(m.begin(), m.end(), [](const MonitorTela& o) { return o.principal; });
    m.push_back({f.x, f.y, f.largura, f.altura, igual && !jaMarcado});
  }
  return xoComPrincipal(xoOrdenarMonitores(std::move(m)));
}

RegiaoCaptura xoRegiaoFluxos(const std::vector<FluxoPortal>& fluxos) {
  std::vector<MonitorTela> m;
  for (const FluxoPortal& f : fluxos) m.push_back({f.x, f.y, f.largura, f.altura, false});
  return xoRegiaoMonitor(m, -1);
}

std::vector<FluxoPortal> xoFluxosDaRegiao(const std::vector<FluxoPortal>& fluxos,
                                          const RegiaoCaptura& regiao) {
  if (fluxos.empty() || regiao.largura < 1 || regiao.altura < 1) return {};
  // A reduced region skips this shortcut and is judged against the whole box, even when it would
  // fit in one stream.
  if (regiao.divisor == 1) {
    for (const FluxoPortal& f : fluxos) {
      if (xlDentro(regiao, f.x, f.y, f.largura, f.altura)) return {f};
    }
  }
  const RegiaoCaptura todas = xoRegiaoFluxos(fluxos);
  if (!xlDentro(regiao, todas.x, todas.y, todas.largura, todas.altura)) return {};
  std::vector<FluxoPortal> usados;
  for (const FluxoPortal& f : fluxos) {
    if (xlEncontra(regiao, f)) usados.push_back(f);
  }
  return usados;
}

void xComporFluxo(const uint8_t* quadro, int larguraQuadro, int alturaQuadro, int passo,
                  const FluxoPortal& fluxo, const RegiaoCaptura& regiao, uint8_t* imagem,
                  int largura, int altura) {
  // Returns with the picture untouched; the check on passo makes sure that a row really holds
  // larguraQuadro pixels of four bytes.
  if (quadro == nullptr || imagem == nullptr || larguraQuadro < 1 || alturaQuadro < 1 ||
      largura < 1 || altura < 1 || passo < larguraQuadro * 4) {
    return;
  }
  // Columns and rows map independently, so each side is worked out once here instead of for each
  // pixel.
  const std::vector<int> colunas = xoOrigens(largura, regiao.x, regiao.largura, fluxo.x,
                                             fluxo.largura, larguraQuadro);
  const std::vector<int> linhas =
      xoOrigens(altura, regiao.y, regiao.altura, fluxo.y, fluxo.altura, alturaQuadro);
  for (int ty = 0; ty < altura; ++ty) {
    const int sy = linhas[static_cast<std::size_t>(ty)];
    if (sy < 0) continue;
    const uint8_t* origem = quadro + static_cast<std::size_t>(sy) * static_cast<std::size_t>(passo);
    uint8_t* destino = imagem + static_cast<std::size_t>(ty) * static_cast<std::size_t>(largura) * 4;
    int tx = 0;
    while (tx < largura) {
      if (colunas[static_cast<std::size_t>(tx)] < 0) {
        ++tx;
        continue;
      }
      // A run of frame pixels side by side goes in one copy.
      int fim = tx + 1;
      // At equal scale a whole row is one run; when the picture is half the frame's size the
      // columns go 0, 2, 4 and each pixel is its own run. A -1 also ends a run, since it never
      // follows a valid column by one.
      while (fim < largura && colunas[static_cast<std::size_t>(fim)] ==
                                  colunas[static_cast<std::size_t>(fim - 1)] + 1) {
        ++fim;
      }
      std::memcpy(destino + static_cast<std::size_t>(tx) * 4,
                  origem + static_cast<std::size_t>(colunas[static_cast<std::size_t>(tx)]) * 4,
                  static_cast<std::size_t>(fim - tx) * 4);
      tx = fim;
    }
  }
}

}  // namespace vantor
