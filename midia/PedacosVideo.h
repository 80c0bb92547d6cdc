#pragma once

#include <cstdint>
#include <vector>

namespace vantor {

// A video frame travels in pieces, each fitting one data-channel message.
// A piece is: flags (bit 0 key frame, bit 1 last piece of the frame), the
// frame's timestamp in ms as unsigned 32-bit little-endian, then the next
// bytes of the encoded frame.

constexpr unsigned kCabecalhoPedaco = 5;
constexpr unsigned kCargaMaximaPedaco = 61440;
constexpr unsigned kTamanhoMaximoQuadro = 4u * 1024 * 1024;

// The pieces of one encoded frame, in order; empty when maxCarga is 0. A frame
// of 0 bytes gives one 5-byte piece.
std::vector<std::vector<uint8_t>> xoPedacosQuadro(const uint8_t* dados, unsigned tamanho,
                                                  bool chave, unsigned pts, unsigned maxCarga);

struct QuadroMontado {
  std::vector<uint8_t> bytes;
  bool chave = false;
  uint32_t pts = 0;
};

// Reassembly of one incoming stream; belongs to the thread that receives it.
class MontadorQuadros {
 public:
  // True when the piece completed a non-empty frame, which is then in
  // `quadro`. A bad piece (under 5 bytes, payload over 61440 bytes, frame over
  // 4 MiB) drops the frame under assembly and gives false.
  bool xlAdicionar(const uint8_t* peca, unsigned tamanho, QuadroMontado& quadro);

 private:
  std::vector<uint8_t> montagem;
};

}  // namespace vantor
