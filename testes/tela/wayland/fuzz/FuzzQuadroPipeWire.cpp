// libFuzzer target for the buffers of a PipeWire screen stream: any layout a
// buffer may declare (offset, size, stride, flags) and any pointer metadata
// must be refused or read within the buffer's memory, and the picture taken
// always has the negotiated size.
#include "tela/wayland/BufferPipeWire.h"

#include <spa/buffer/meta.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void xExigir(bool condicao) {
  if (!condicao) std::abort();
}

struct Leitor {
  const uint8_t* p;
  size_t n;
  uint32_t xn(int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) {
      v = v << 8 | (n > 0 ? *p : 0);
      if (n > 0) ++p, --n;
    }
    return v;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
  Leitor l{dados, tamanho};
  const int largura = static_cast<int>(l.xn(1) % 64) + 1;
  const int altura = static_cast<int>(l.xn(1) % 64) + 1;
  spa_chunk chunk{};
  chunk.offset = l.xn(2);
  chunk.size = l.xn(2);
  chunk.stride = static_cast<int16_t>(l.xn(2));
  chunk.flags = static_cast<int32_t>(l.xn(1) & 3);
  spa_meta_header cabecalho{};
  cabecalho.flags = l.xn(1) & 0x3F;
  const size_t tamanhoCursor = l.xn(2) % 2048;
  // Metadata memory is aligned in PipeWire; its contents are not trusted.
  std::vector<uint32_t> cursor((tamanhoCursor + 3) / 4, 0);
  const size_t deCursor = tamanhoCursor < l.n ? tamanhoCursor : l.n;
  if (deCursor > 0) std::memcpy(cursor.data(), l.p, deCursor);
  l.p += deCursor;
  l.n -= deCursor;
  std::vector<uint8_t> memoria(l.p, l.p + l.n);

  spa_data dado{};
  dado.type = SPA_DATA_MemPtr;
  dado.maxsize = static_cast<uint32_t>(memoria.size());
  dado.data = memoria.empty() ? nullptr : memoria.data();
  dado.chunk = &chunk;
  spa_meta metas[2] = {{SPA_META_Header, sizeof cabecalho, &cabecalho},
                       {SPA_META_Cursor, static_cast<uint32_t>(tamanhoCursor), cursor.data()}};
  spa_buffer buffer{2, 1, metas, &dado};

  vantor::QuadroPipeWire quadro;
  quadro.xDefinirTamanho(largura, altura);
  // A sound picture first, so that the buffer's pointer is drawn into it.
  std::vector<uint8_t> base(static_cast<size_t>(largura) * altura * 4, 0x80);
  spa_chunk chunkBase{0, static_cast<uint32_t>(base.size()), largura * 4, 0};
  spa_data dadoBase{};
  dadoBase.type = SPA_DATA_MemPtr;
  dadoBase.maxsize = static_cast<uint32_t>(base.size());
  dadoBase.data = base.data();
  dadoBase.chunk = &chunkBase;
  spa_buffer bufferBase{0, 1, nullptr, &dadoBase};
  xExigir(quadro.xlAoBuffer(bufferBase));
  quadro.xlAoBuffer(buffer);
  std::vector<uint8_t> destino;
  int l2 = 0, a2 = 0;
  xExigir(quadro.xlEsperar(0, destino, l2, a2));
  xExigir(l2 == largura && a2 == altura && destino.size() == base.size());
  return 0;
}
