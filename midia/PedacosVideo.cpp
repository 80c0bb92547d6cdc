#include "midia/PedacosVideo.h"

#include <algorithm>
#include <utility>

namespace vantor {

namespace {

uint32_t xnLerU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

std::vector<std::vector<uint8_t>> xoPedacosQuadro(const uint8_t* dados, unsigned tamanho,
                                                  bool chave, unsigned pts, unsigned maxCarga) {
  std::vector<std::vector<uint8_t>> pedacos;
  if (maxCarga == 0 || (dados == nullptr && tamanho != 0)) return pedacos;
  unsigned deslocamento = 0;
  for (;;) {
    const unsigned carga = std::min(maxCarga, tamanho - deslocamento);
    const bool ultimo = deslocamento + carga == tamanho;
    // Sized once and written in place (GCC 14 at -O3 mistakes a push_back
    // after reserve for a free of a pointer inside the block).
    std::vector<uint8_t> peca(kCabecalhoPedaco + carga);
    peca[0] = static_cast<uint8_t>((chave ? 1 : 0) | (ultimo ? 2 : 0));
    for (unsigned i = 0; i < 4; ++i) peca[1 + i] = static_cast<uint8_t>(pts >> (8 * i));
    if (carga > 0) std::copy_n(dados + deslocamento, carga, peca.begin() + kCabecalhoPedaco);
    pedacos.push_back(std::move(peca));
    deslocamento += carga;
    if (ultimo) break;
  }
  return pedacos;
}

bool MontadorQuadros::xlAdicionar(const uint8_t* peca, unsigned tamanho, QuadroMontado& quadro) {
  if (peca == nullptr || tamanho < kCabecalhoPedaco ||
      tamanho - kCabecalhoPedaco > kCargaMaximaPedaco ||
      montagem.size() + (tamanho - kCabecalhoPedaco) > kTamanhoMaximoQuadro) {
    montagem.clear();
    return false;
  }
  montagem.insert(montagem.end(), peca + kCabecalhoPedaco, peca + tamanho);
  if ((peca[0] & 2) == 0) return false;
  quadro.chave = (peca[0] & 1) != 0;
  quadro.pts = xnLerU32(peca + 1);
  // The finished frame moves out; its old storage comes back for the next one.
  std::swap(montagem, quadro.bytes);
  montagem.clear();
  return !quadro.bytes.empty();
}

}  // namespace vantor
