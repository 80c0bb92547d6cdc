#include "tela/ConversaoCaptura.h"

namespace vantor {

namespace {

// A BGRA picture (rows `passo` bytes apart) divided by `divisor` (1 or 2)
// into I420 planes of largura × altura.
void xPreencher(const uint8_t* bgra, int passo, int divisor, const PlanosI420& p, int largura,
                int altura) {
  if (divisor == 2) {
    xReduzirEConverterBgraParaI420(bgra, passo, largura, altura, p.y, p.passoY, p.u, p.passoU, p.v,
                                   p.passoV);
    return;
  }
  xConverterBgraParaI420(bgra, passo, largura, altura, p.y, p.passoY, p.u, p.passoU, p.v,
                         p.passoV);
}

// Whether rectangles that do not overlap (as a capture tells them) cover
// the whole largura × altura picture.
bool xlCobremTudo(const std::vector<RetanguloPixels>& retangulos, int largura, int altura) {
  long long area = 0;
  for (const RetanguloPixels& r : retangulos) area += static_cast<long long>(r.largura) * r.altura;
  return area >= static_cast<long long>(largura) * altura;
}

}  // namespace

void ConversaoCaptura::xConverter(const CapturaTela& captura, int divisor,
                                  const PlanosI420& destino, int largura, int altura,
                                  bool anterior) {
  const uint8_t* bgra = captura.xoPixels();
  const int passo = captura.xnLargura() * 4;
  parcial = anterior;
  // A change told as the whole picture (a compositor may damage every
  // frame whole) is taken as unknown: only what differs is encoded.
  if (anterior && captura.xlRetangulosMudados(retangulos) &&
      !xlCobremTudo(retangulos, captura.xnLargura(), captura.xnAltura())) {
    inteira = false;
    convertidos = xnConverterRetangulos(bgra, passo, divisor, retangulos, destino, largura, altura,
                                        mudados);
    return;
  }
  inteira = true;
  convertidos = long{largura} * altura;
  if (!anterior) {
    xPreencher(bgra, passo, divisor, destino, largura, altura);
    mudados.clear();
    return;
  }
  const std::size_t tamanhoY = static_cast<std::size_t>(largura) * altura;
  rascunho.resize(tamanhoY + tamanhoY / 2);
  const PlanosI420 aparte{rascunho.data(),
                          largura,
                          rascunho.data() + tamanhoY,
                          largura / 2,
                          rascunho.data() + tamanhoY + tamanhoY / 4,
                          largura / 2};
  xPreencher(bgra, passo, divisor, aparte, largura, altura);
  xnCopiarMacroblocosMudados(aparte, destino, largura, altura, mudados);
}

}  // namespace vantor
