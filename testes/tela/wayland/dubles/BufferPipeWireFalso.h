#pragma once

// A stand-in for one buffer of a PipeWire screen stream, laid out as
// PipeWire hands it over: its memory, the chunk it declares (offset, size,
// stride, flags) and its metadata (the header's flags, the pointer).

#include <spa/buffer/buffer.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/raw.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace vantor {

struct BufferPipeWireFalso {
  std::vector<uint8_t> memoria;
  spa_chunk chunk{};
  bool comCabecalho = true;
  spa_meta_header cabecalho{};
  std::vector<uint8_t> cursor;  // the pointer's metadata bytes; empty: none
  // The damage metadata: these regions, then entries of no area up to
  // `vagas` (as the compositor fills its array); none when `comDano` is false.
  bool comDano = false;
  std::vector<spa_meta_region> dano;
  std::size_t vagas = 4;

  // A picture of largura × altura whose pixel (x, y) is B = x, G = y,
  // R = `vermelho`, rows `passo` apart from `deslocamento`, with `tamanho`
  // declared (0: exactly up to the end of the last row's pixels) in
  // `total` bytes of memory (0: just enough for what is declared).
  static BufferPipeWireFalso xoImagem(int largura, int altura, int passo, uint32_t deslocamento = 0,
                                      uint32_t tamanho = 0, uint32_t total = 0,
                                      uint8_t vermelho = 0x40) {
    BufferPipeWireFalso b;
    const uint32_t usado = static_cast<uint32_t>((altura - 1) * passo + largura * 4);
    b.chunk.offset = deslocamento;
    b.chunk.size = tamanho != 0 ? tamanho : usado;
    b.chunk.stride = passo;
    b.memoria.assign(total != 0 ? total : deslocamento + std::max(b.chunk.size, usado), 0xEE);
    for (int y = 0; y < altura; ++y) {
      for (int x = 0; x < largura; ++x) {
        const std::size_t p = deslocamento + static_cast<std::size_t>(y) * passo + x * 4;
        if (p + 4 > b.memoria.size()) continue;
        b.memoria[p] = static_cast<uint8_t>(x);
        b.memoria[p + 1] = static_cast<uint8_t>(y);
        b.memoria[p + 2] = vermelho;
        b.memoria[p + 3] = 0xFF;
      }
    }
    return b;
  }

  // What a compositor sends when only the pointer moved: no picture, the
  // chunk flagged corrupted.
  static BufferPipeWireFalso xoVazio() {
    BufferPipeWireFalso b;
    b.memoria.assign(16, 0);
    b.chunk.flags = SPA_CHUNK_FLAG_CORRUPTED;
    return b;
  }

  // The pointer at x, y: with an image of largura × altura pixels all
  // `pixel` (bytes in the order of `formato`), hotspot pontaX, pontaY; with
  // `semImagem` the metadata brings the position only.
  void xCursor(int32_t x, int32_t y, int largura = 0, int altura = 0,
               uint32_t formato = SPA_VIDEO_FORMAT_BGRA, std::array<uint8_t, 4> pixel = {},
               int32_t pontaX = 0, int32_t pontaY = 0, bool semImagem = false) {
    const std::size_t bitmap = sizeof(spa_meta_cursor);
    const std::size_t pixels = sizeof(spa_meta_bitmap);
    cursor.assign(bitmap + pixels + static_cast<std::size_t>(largura) * altura * 4, 0);
    spa_meta_cursor c{};
    c.id = 1;
    c.position = {x, y};
    c.hotspot = {pontaX, pontaY};
    c.bitmap_offset = semImagem ? 0 : static_cast<uint32_t>(bitmap);
    std::memcpy(cursor.data(), &c, sizeof c);
    spa_meta_bitmap m{};
    m.format = formato;
    m.size = {static_cast<uint32_t>(largura), static_cast<uint32_t>(altura)};
    m.stride = largura * 4;
    m.offset = largura > 0 ? static_cast<uint32_t>(pixels) : 0;
    std::memcpy(cursor.data() + bitmap, &m, sizeof m);
    for (int i = 0; i < largura * altura; ++i)
      std::memcpy(cursor.data() + bitmap + pixels + i * 4, pixel.data(), 4);
  }

  // The buffer as PipeWire gives it (valid while this object is not changed).
  const spa_buffer& xoBuffer() {
    dado = spa_data{};
    dado.type = SPA_DATA_MemPtr;
    dado.maxsize = static_cast<uint32_t>(memoria.size());
    dado.data = memoria.data();
    dado.chunk = &chunk;
    uint32_t n = 0;
    if (comCabecalho) metas[n++] = spa_meta{SPA_META_Header, sizeof cabecalho, &cabecalho};
    if (!cursor.empty())
      metas[n++] = spa_meta{SPA_META_Cursor, static_cast<uint32_t>(cursor.size()), cursor.data()};
    if (comDano) {
      regioes = dano;
      regioes.resize(std::max(vagas, dano.size()), spa_meta_region{});
      metas[n++] = spa_meta{SPA_META_VideoDamage,
                            static_cast<uint32_t>(regioes.size() * sizeof(spa_meta_region)),
                            regioes.data()};
    }
    buffer = spa_buffer{n, 1, metas.data(), &dado};
    return buffer;
  }

 private:
  spa_data dado{};
  std::array<spa_meta, 3> metas{};
  std::vector<spa_meta_region> regioes;
  spa_buffer buffer{};
};

}  // namespace vantor
