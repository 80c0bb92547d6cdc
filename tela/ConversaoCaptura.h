#pragma once

#include "midia/MacroblocosI420.h"
#include "tela/CapturaTela.h"

#include <cstdint>
#include <vector>

namespace vantor {

// A capture's picture into the encoder's I420 picture, which is kept between
// frames: only what changed when the capture tells it, and which macroblocks
// were written, for the encoder to encode only those.
//
// Threads: an object belongs to one thread (the transmitter's).
class ConversaoCaptura {
 public:
  // Converts the capture's last picture divided by `divisor` (1 or 2) into
  // `destino` (largura × altura, even, the picture's size / divisor rounded
  // down to even). With `anterior` (`destino` holds the capture's picture
  // before this one, converted alike), only what changed: the rectangles the
  // capture tells (CapturaTela::xlRetangulosMudados) converted in place;
  // where it cannot tell, or tells the whole picture, the whole picture
  // converted aside and only the macroblocks that differ copied. Then xlParcial() is true and xoMudados()
  // marks the macroblocks written (as xnCopiarMacroblocosMudados). Without
  // `anterior` the whole picture is converted in place.
  void xConverter(const CapturaTela& captura, int divisor, const PlanosI420& destino, int largura,
                  int altura, bool anterior);

  bool xlParcial() const { return parcial; }
  // The last xConverter took the whole picture (not only told rectangles):
  // with `anterior`, every macroblock was compared.
  bool xlInteira() const { return inteira; }
  const std::vector<uint8_t>& xoMudados() const { return mudados; }
  // I420 pixels the last xConverter converted (largura × altura for a whole
  // picture, also when converted aside).
  long xnConvertidos() const { return convertidos; }

 private:
  bool parcial = false;
  bool inteira = false;
  long convertidos = 0;
  std::vector<RetanguloPixels> retangulos;
  std::vector<uint8_t> rascunho;  // I420 of a whole picture converted aside
  std::vector<uint8_t> mudados;
};

}  // namespace vantor
