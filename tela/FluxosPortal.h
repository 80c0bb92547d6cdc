#pragma once

// The streams of a desktop-portal share seen as monitors: the monitor list
// the attendant gets, which streams a captured region needs, and each
// stream's frame placed into the region's picture.
//
// Pure functions; any thread.

#include "tela/MonitoresTela.h"
#include "tela/SessaoPortal.h"

#include <cstdint>
#include <vector>

namespace vantor {

// One monitor per stream, ordered and capped like any monitor list
// (xoOrdenarMonitores). The principal is the stream lying exactly where
// `principal` lies (the desktop's primary monitor as XWayland has it; a
// rectangle without area for none), else the one at 0,0, else the first.
std::vector<MonitorTela> xoMonitoresFluxos(const std::vector<FluxoPortal>& fluxos,
                                           const MonitorTela& principal);

// The bounding box of all streams (divisor as for all monitors); empty
// without streams.
RegiaoCaptura xoRegiaoFluxos(const std::vector<FluxoPortal>& fluxos);

// The streams a region shows, in the order of `fluxos`: with divisor 1 and
// the region inside one stream, that stream alone (the first such); else
// every stream the region meets, when the region lies within the streams'
// bounding box; else none (the region is not one of this share's).
std::vector<FluxoPortal> xoFluxosDaRegiao(const std::vector<FluxoPortal>& fluxos,
                                          const RegiaoCaptura& regiao);

// Copies the frame of stream `fluxo` (`larguraQuadro` × `alturaQuadro`,
// B, G, R, unused, rows `passo` bytes apart; it covers the stream's
// rectangle, scaled when its size differs) into the part of the picture of
// `regiao` (`largura` × `altura`, rows largura × 4) that the stream covers,
// each picture pixel from the nearest frame pixel. The rest of the picture
// is left as it is.
void xComporFluxo(const uint8_t* quadro, int larguraQuadro, int alturaQuadro, int passo,
                  const FluxoPortal& fluxo, const RegiaoCaptura& regiao, uint8_t* imagem,
                  int largura, int altura);

}  // namespace vantor
