// The buffers of a PipeWire screen stream through a double of them (KDE's
// virtual output sends no frames on these machines): rows by the stride and
// offset each buffer declares, buffers without a picture, the pointer sent as
// metadata.

#include <gtest/gtest.h>

#include <algorithm>

#include "BufferPipeWireFalso.h"
#include "tela/wayland/BufferPipeWire.h"

#include <string>
#include <vector>

namespace vantor {
namespace {

// Pixel (x, y) of a packed picture l pixels wide: B, G, R.
std::array<int, 3> xoPixel(const std::vector<uint8_t>& imagem, int l, int x, int y) {
  const uint8_t* p = imagem.data() + (static_cast<std::size_t>(y) * l + x) * 4;
  return {p[0], p[1], p[2]};
}

TEST(BufferPipeWire, LinhasPeloPassoEDeslocamentoDeclarados) {
  struct Caso {
    const char* nome;
    int passo;
    uint32_t deslocamento, tamanho, total;
    bool lida;
  };
  // 300 × 4 pixels: a row is 1200 bytes.
  const std::vector<Caso> casos = {
      {"sem folga", 1200, 0, 0, 0, true},
      {"passo não dito (0)", 0, 0, 0, 0, true},
      {"folga depois de cada linha, a última também", 1280, 0, 4 * 1280, 0, true},
      {"última linha sem folga", 1280, 0, 3 * 1280 + 1200, 0, true},
      {"imagem adiante na memória", 1280, 4096, 0, 0, true},
      {"passo menor que a linha", 1196, 0, 0, 0, false},
      {"passo negativo", -1200, 0, 0, 0, false},
      {"tamanho declarado curto", 1280, 0, 3 * 1280 + 1196, 0, false},
      {"memória menor que o declarado", 1280, 4096, 0, 4096 + 3 * 1280, false},
      {"vazio", 1200, 0, 0, 16, false},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    const int passoMemoria = c.passo > 0 ? c.passo : 1200;
    BufferPipeWireFalso b =
        BufferPipeWireFalso::xoImagem(300, 4, passoMemoria, c.deslocamento, c.tamanho, c.total);
    b.chunk.stride = c.passo;
    if (std::string(c.nome) == "vazio") b.chunk.size = 0;
    std::vector<uint8_t> imagem(8, 0x11);
    ASSERT_EQ(xlLerImagemBuffer(b.xoBuffer(), 300, 4, imagem), c.lida);
    if (!c.lida) {
      EXPECT_EQ(imagem, std::vector<uint8_t>(8, 0x11));  // untouched
      continue;
    }
    ASSERT_EQ(imagem.size(), 300u * 4 * 4);
    for (int y = 0; y < 4; ++y) {
      for (int x : {0, 1, 255, 299}) {
        EXPECT_EQ(xoPixel(imagem, 300, x, y), (std::array<int, 3>{x & 0xFF, y, 0x40}))
            << x << "," << y;
      }
    }
  }
}

// A stride shorter than a row of pixels (mutter 48 declares the width in
// pixels on some buffers): the rows are packed, as the size says; a size
// short of packed rows still gives no picture.
TEST(BufferPipeWire, PassoMenorQueALinhaELinhasJuntas) {
  BufferPipeWireFalso b = BufferPipeWireFalso::xoImagem(300, 4, 1200);
  b.chunk.stride = 300;
  std::vector<uint8_t> imagem;
  ASSERT_TRUE(xlLerImagemBuffer(b.xoBuffer(), 300, 4, imagem));
  for (int y = 0; y < 4; ++y) {
    for (int x : {0, 1, 255, 299}) {
      EXPECT_EQ(xoPixel(imagem, 300, x, y), (std::array<int, 3>{x & 0xFF, y, 0x40}))
          << x << "," << y;
    }
  }
  b.chunk.size = 4 * 1200 - 4;
  EXPECT_FALSE(xlLerImagemBuffer(b.xoBuffer(), 300, 4, imagem));
}

TEST(BufferPipeWire, CorrompidoNaoDaImagem) {
  std::vector<uint8_t> imagem;
  BufferPipeWireFalso pedaco = BufferPipeWireFalso::xoImagem(8, 8, 32);
  pedaco.chunk.flags = SPA_CHUNK_FLAG_CORRUPTED;
  EXPECT_FALSE(xlLerImagemBuffer(pedaco.xoBuffer(), 8, 8, imagem));
  BufferPipeWireFalso cabecalho = BufferPipeWireFalso::xoImagem(8, 8, 32);
  cabecalho.cabecalho.flags = SPA_META_HEADER_FLAG_CORRUPTED;
  EXPECT_FALSE(xlLerImagemBuffer(cabecalho.xoBuffer(), 8, 8, imagem));
  cabecalho.comCabecalho = false;
  EXPECT_TRUE(xlLerImagemBuffer(cabecalho.xoBuffer(), 8, 8, imagem));
}

// A compositor that sends the pointer apart (KDE): every move brings a
// 0-byte buffer flagged corrupted with the pointer's metadata.
TEST(BufferPipeWire, BufferSemImagemNaoTomaOLugarDoQuadro) {
  QuadroPipeWire quadro;
  quadro.xDefinirTamanho(64, 32);
  std::vector<uint8_t> destino;
  int l = 0, a = 0;
  // Before any picture, pointer moves do not end the wait for the first.
  BufferPipeWireFalso vazio = BufferPipeWireFalso::xoVazio();
  vazio.xCursor(3, 3, 2, 2, SPA_VIDEO_FORMAT_BGRA, {0, 0, 0xFF, 0xFF});
  EXPECT_FALSE(quadro.xlAoBuffer(vazio.xoBuffer()));
  EXPECT_FALSE(quadro.xlEsperar(50, destino, l, a));

  BufferPipeWireFalso imagem = BufferPipeWireFalso::xoImagem(64, 32, 256);
  EXPECT_TRUE(quadro.xlAoBuffer(imagem.xoBuffer()));
  // Another empty buffer (the pointer moved) after the picture: the picture
  // stays, the pointer is drawn where it is now.
  BufferPipeWireFalso move = BufferPipeWireFalso::xoVazio();
  move.xCursor(10, 20, 0, 0, 0, {}, 0, 0, true);
  EXPECT_TRUE(quadro.xlAoBuffer(move.xoBuffer()));
  ASSERT_TRUE(quadro.xlEsperar(0, destino, l, a));
  ASSERT_EQ(l, 64);
  ASSERT_EQ(a, 32);
  EXPECT_EQ(xoPixel(destino, 64, 10, 20), (std::array<int, 3>{0, 0, 0xFF}));  // the red pointer
  EXPECT_EQ(xoPixel(destino, 64, 11, 21), (std::array<int, 3>{0, 0, 0xFF}));
  EXPECT_EQ(xoPixel(destino, 64, 3, 3), (std::array<int, 3>{3, 3, 0x40}));    // where it was
  EXPECT_EQ(xoPixel(destino, 64, 12, 20), (std::array<int, 3>{12, 20, 0x40}));
  // Nothing new: nothing taken.
  EXPECT_FALSE(quadro.xlEsperar(0, destino, l, a));
  // A picture flagged corrupted does not replace the one held.
  BufferPipeWireFalso ruim = BufferPipeWireFalso::xoImagem(64, 32, 256, 0, 0, 0, 0x99);
  ruim.chunk.flags = SPA_CHUNK_FLAG_CORRUPTED;
  EXPECT_FALSE(quadro.xlAoBuffer(ruim.xoBuffer()));
  BufferPipeWireFalso nova = BufferPipeWireFalso::xoImagem(64, 32, 256, 0, 0, 0, 0x50);
  EXPECT_TRUE(quadro.xlAoBuffer(nova.xoBuffer()));
  ASSERT_TRUE(quadro.xlEsperar(0, destino, l, a));
  EXPECT_EQ(xoPixel(destino, 64, 30, 5), (std::array<int, 3>{30, 5, 0x50}));
  EXPECT_EQ(xoPixel(destino, 64, 10, 20), (std::array<int, 3>{0, 0, 0xFF}));
}

spa_meta_region xoRegiao(int32_t x, int32_t y, uint32_t l, uint32_t a) {
  spa_meta_region r{};
  r.region.position = {x, y};
  r.region.size = {l, a};
  return r;
}

// The damage metadata of a 64 × 32 stream: its regions up to the first of no
// area, clipped to the picture; the whole picture (false) without any, or
// with one off the picture.
TEST(BufferPipeWire, DanoPelosMetadados) {
  struct Caso {
    const char* nome;
    bool comDano;
    std::vector<spa_meta_region> regioes;
    std::size_t vagas;
    bool conhecido;
    std::vector<RetanguloPixels> esperados;
  };
  const Caso casos[] = {
      {"sem metadados", false, {}, 4, false, {}},
      {"vazio", true, {}, 4, false, {}},
      {"um", true, {xoRegiao(3, 4, 5, 6)}, 4, true, {{3, 4, 5, 6}}},
      {"dois, a lista cheia", true, {xoRegiao(0, 0, 1, 1), xoRegiao(60, 30, 4, 2)}, 2, true,
       {{0, 0, 1, 1}, {60, 30, 4, 2}}},
      {"termina no primeiro sem área", true,
       {xoRegiao(1, 1, 2, 2), xoRegiao(0, 0, 0, 9), xoRegiao(5, 5, 2, 2)}, 4, true,
       {{1, 1, 2, 2}}},
      {"cortado à imagem", true, {xoRegiao(-4, 30, 10, 10)}, 4, true, {{0, 30, 6, 2}}},
      {"fora da imagem", true, {xoRegiao(1, 1, 2, 2), xoRegiao(64, 0, 5, 5)}, 4, false, {}},
      {"enorme", true, {xoRegiao(-2147483647, -5, 4294967295u, 4294967295u)}, 4, true,
       {{0, 0, 64, 32}}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    BufferPipeWireFalso b = BufferPipeWireFalso::xoImagem(64, 32, 256);
    b.comDano = c.comDano;
    b.dano = c.regioes;
    b.vagas = c.vagas;
    std::vector<RetanguloPixels> r = {{9, 9, 9, 9}};
    EXPECT_EQ(xlLerDanoBuffer(b.xoBuffer(), 64, 32, r), c.conhecido);
    EXPECT_EQ(r, c.esperados);
  }
}

// What the reader is told changed in each picture it takes: the damage of
// every buffer since the picture before, and the pointer's old and new
// places; the whole picture for the first one of a size and whenever a
// buffer between came without damage.
TEST(BufferPipeWire, DanoDeCadaQuadroLidoComOPonteiro) {
  QuadroPipeWire quadro;
  quadro.xDefinirTamanho(64, 32);
  std::vector<uint8_t> destino;
  int l = 0, a = 0;
  std::vector<RetanguloPixels> r;
  const auto buffer = [](std::vector<spa_meta_region> dano) {
    BufferPipeWireFalso b = BufferPipeWireFalso::xoImagem(64, 32, 256);
    b.comDano = true;
    b.dano = std::move(dano);
    return b;
  };
  BufferPipeWireFalso primeiro = buffer({xoRegiao(1, 1, 2, 2)});
  primeiro.xCursor(10, 10, 4, 4, SPA_VIDEO_FORMAT_BGRA, {0, 0, 0xFF, 0xFF});
  ASSERT_TRUE(quadro.xlAoBuffer(primeiro.xoBuffer()));
  ASSERT_TRUE(quadro.xlEsperar(0, destino, l, a));
  EXPECT_FALSE(quadro.xlDanoLido(r));  // the first picture
  // Two buffers before the reader looks: both damages.
  BufferPipeWireFalso segundo = buffer({xoRegiao(20, 2, 3, 3)});
  BufferPipeWireFalso terceiro = buffer({xoRegiao(40, 20, 8, 8)});
  ASSERT_TRUE(quadro.xlAoBuffer(segundo.xoBuffer()));
  ASSERT_TRUE(quadro.xlAoBuffer(terceiro.xoBuffer()));
  ASSERT_TRUE(quadro.xlEsperar(0, destino, l, a));
  ASSERT_TRUE(quadro.xlDanoLido(r));
  EXPECT_EQ(r, (std::vector<RetanguloPixels>{{20, 2, 3, 3}, {40, 20, 8, 8}, {10, 10, 4, 4},
                                             {10, 10, 4, 4}}));
  // Only the pointer moved (an empty buffer, as KDE sends): where it was
  // and where it is.
  BufferPipeWireFalso move = BufferPipeWireFalso::xoVazio();
  move.xCursor(30, 5, 0, 0, 0, {}, 0, 0, true);
  ASSERT_TRUE(quadro.xlAoBuffer(move.xoBuffer()));
  ASSERT_TRUE(quadro.xlEsperar(0, destino, l, a));
  ASSERT_TRUE(quadro.xlDanoLido(r));
  EXPECT_EQ(r, (std::vector<RetanguloPixels>{{10, 10, 4, 4}, {30, 5, 4, 4}}));
  // A buffer without damage between: the whole picture.
  BufferPipeWireFalso semDano = BufferPipeWireFalso::xoImagem(64, 32, 256);
  ASSERT_TRUE(quadro.xlAoBuffer(semDano.xoBuffer()));
  BufferPipeWireFalso comDano = buffer({xoRegiao(0, 0, 2, 2)});
  ASSERT_TRUE(quadro.xlAoBuffer(comDano.xoBuffer()));
  ASSERT_TRUE(quadro.xlEsperar(0, destino, l, a));
  EXPECT_FALSE(quadro.xlDanoLido(r));
  EXPECT_TRUE(r.empty());
}

// A buffer's damage is against the producer's picture before it: when a
// picture went missing between (the producer's sequence skips a number) or
// came and could not be read, the next picture is told whole. Buffers that
// follow each other, a pointer-only one among them, keep their damage.
TEST(BufferPipeWire, DanoDesconhecidoDepoisDeUmaImagemQueFaltou) {
  struct Caso {
    const char* nome;
    uint64_t seqMeio;      // the sequence of the buffer in the middle
    bool meioEntregue;     // whether it reaches the reader at all
    bool meioComImagem;    // a picture (else pointer only)
    bool meioLegivel;      // its declared picture fits its memory
    bool conhecido;        // the last picture's damage is told
  };
  const Caso casos[] = {
      {"seguidos", 2, true, true, true, true},
      {"seguidos, o do meio só o ponteiro", 2, true, false, true, true},
      {"o do meio não chegou", 2, false, true, true, false},
      {"o do meio ilegível", 2, true, true, false, false},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    QuadroPipeWire quadro;
    quadro.xDefinirTamanho(64, 32);
    std::vector<uint8_t> destino;
    int l = 0, a = 0;
    std::vector<RetanguloPixels> r;
    const auto buffer = [](uint64_t seq, std::vector<spa_meta_region> dano) {
      BufferPipeWireFalso b = BufferPipeWireFalso::xoImagem(64, 32, 256);
      b.cabecalho.seq = seq;
      b.comDano = true;
      b.dano = std::move(dano);
      return b;
    };
    BufferPipeWireFalso primeiro = buffer(1, {xoRegiao(1, 1, 2, 2)});
    ASSERT_TRUE(quadro.xlAoBuffer(primeiro.xoBuffer()));
    ASSERT_TRUE(quadro.xlEsperar(0, destino, l, a));
    BufferPipeWireFalso meio = c.meioComImagem ? buffer(c.seqMeio, {xoRegiao(20, 2, 3, 3)})
                                               : BufferPipeWireFalso::xoVazio();
    meio.cabecalho.seq = c.seqMeio;
    if (!c.meioLegivel) meio.chunk.size = 100;  // less than its rows
    if (c.meioEntregue) quadro.xlAoBuffer(meio.xoBuffer());
    BufferPipeWireFalso ultimo = buffer(3, {xoRegiao(40, 20, 8, 8)});
    ASSERT_TRUE(quadro.xlAoBuffer(ultimo.xoBuffer()));
    ASSERT_TRUE(quadro.xlEsperar(0, destino, l, a));
    EXPECT_EQ(quadro.xlDanoLido(r), c.conhecido);
    if (c.conhecido) {
      EXPECT_NE(std::find(r.begin(), r.end(), RetanguloPixels{40, 20, 8, 8}), r.end());
    }
  }
}

TEST(BufferPipeWire, CursorPelosMetadados) {
  struct Caso {
    const char* nome;
    uint32_t formato;
    std::array<uint8_t, 4> pixel;
    std::array<int, 3> esperado;  // on a black picture
  };
  for (const Caso& c :
       {Caso{"BGRA", SPA_VIDEO_FORMAT_BGRA, {0x10, 0x20, 0x30, 0xFF}, {0x10, 0x20, 0x30}},
        Caso{"RGBA", SPA_VIDEO_FORMAT_RGBA, {0x30, 0x20, 0x10, 0xFF}, {0x10, 0x20, 0x30}},
        Caso{"ARGB", SPA_VIDEO_FORMAT_ARGB, {0xFF, 0x30, 0x20, 0x10}, {0x10, 0x20, 0x30}},
        Caso{"ABGR", SPA_VIDEO_FORMAT_ABGR, {0xFF, 0x10, 0x20, 0x30}, {0x10, 0x20, 0x30}},
        Caso{"meio transparente", SPA_VIDEO_FORMAT_BGRA, {0x40, 0x40, 0x40, 0x80}, {0x40, 0x40, 0x40}},
        Caso{"formato desconhecido", SPA_VIDEO_FORMAT_I420, {0xFF, 0xFF, 0xFF, 0xFF}, {0, 0, 0}}}) {
    SCOPED_TRACE(c.nome);
    BufferPipeWireFalso b = BufferPipeWireFalso::xoVazio();
    b.xCursor(5, 5, 3, 3, c.formato, c.pixel, 1, 1);
    CursorPipeWire cursor;
    xlLerCursorBuffer(b.xoBuffer(), cursor);
    std::vector<uint8_t> preto(16 * 16 * 4, 0);
    xDesenharCursor(cursor, preto.data(), 16, 16);
    EXPECT_EQ(xoPixel(preto, 16, 4, 4), c.esperado);  // hotspot 1,1: drawn from 4,4
    EXPECT_EQ(xoPixel(preto, 16, 6, 6), c.esperado);
    EXPECT_EQ(xoPixel(preto, 16, 7, 7), (std::array<int, 3>{0, 0, 0}));
  }
}

TEST(BufferPipeWire, CursorNaBordaEEscondido) {
  CursorPipeWire cursor;
  BufferPipeWireFalso b = BufferPipeWireFalso::xoVazio();
  b.xCursor(-2, -2, 4, 4, SPA_VIDEO_FORMAT_BGRA, {0xFF, 0xFF, 0xFF, 0xFF});
  ASSERT_TRUE(xlLerCursorBuffer(b.xoBuffer(), cursor));
  std::vector<uint8_t> imagem(8 * 8 * 4, 0);
  xDesenharCursor(cursor, imagem.data(), 8, 8);
  EXPECT_EQ(xoPixel(imagem, 8, 0, 0), (std::array<int, 3>{0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(xoPixel(imagem, 8, 2, 2), (std::array<int, 3>{0, 0, 0}));
  // Past the right and bottom edges: clipped.
  b.xCursor(7, 7, 0, 0, 0, {}, 0, 0, true);
  ASSERT_TRUE(xlLerCursorBuffer(b.xoBuffer(), cursor));
  EXPECT_EQ(cursor.largura, 4);  // the image kept
  std::fill(imagem.begin(), imagem.end(), 0);
  xDesenharCursor(cursor, imagem.data(), 8, 8);
  EXPECT_EQ(xoPixel(imagem, 8, 7, 7), (std::array<int, 3>{0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(xoPixel(imagem, 8, 6, 6), (std::array<int, 3>{0, 0, 0}));
  // A bitmap without pixels: the pointer is hidden.
  b.xCursor(4, 4, 0, 0, SPA_VIDEO_FORMAT_BGRA);
  ASSERT_TRUE(xlLerCursorBuffer(b.xoBuffer(), cursor));
  EXPECT_FALSE(cursor.visivel);
  std::fill(imagem.begin(), imagem.end(), 0);
  xDesenharCursor(cursor, imagem.data(), 8, 8);
  EXPECT_EQ(imagem, std::vector<uint8_t>(8 * 8 * 4, 0));
}

TEST(BufferPipeWire, MetadadosDoCursorInvalidosSaoIgnorados) {
  const auto ler = [](BufferPipeWireFalso& b) {
    CursorPipeWire cursor;
    cursor.x = 77;
    return !xlLerCursorBuffer(b.xoBuffer(), cursor) && cursor.x == 77;
  };
  BufferPipeWireFalso b = BufferPipeWireFalso::xoVazio();
  b.xCursor(1, 1, 4, 4, SPA_VIDEO_FORMAT_BGRA, {1, 2, 3, 4});
  b.cursor.resize(b.cursor.size() - 1);  // the pixels run past the metadata
  EXPECT_TRUE(ler(b));
  b.xCursor(1, 1, 4, 4, SPA_VIDEO_FORMAT_BGRA, {1, 2, 3, 4});
  reinterpret_cast<spa_meta_cursor*>(b.cursor.data())->bitmap_offset = 1u << 30;
  EXPECT_TRUE(ler(b));
  b.xCursor(1, 1, 4, 4, SPA_VIDEO_FORMAT_BGRA, {1, 2, 3, 4});
  reinterpret_cast<spa_meta_bitmap*>(b.cursor.data() + sizeof(spa_meta_cursor))->stride = 3;
  EXPECT_TRUE(ler(b));
  b.xCursor(1, 1, 4, 4, SPA_VIDEO_FORMAT_BGRA, {1, 2, 3, 4});
  reinterpret_cast<spa_meta_bitmap*>(b.cursor.data() + sizeof(spa_meta_cursor))->size.width =
      kLadoMaximoCursor + 1;
  EXPECT_TRUE(ler(b));
  b.xCursor(1, 1);
  reinterpret_cast<spa_meta_cursor*>(b.cursor.data())->id = 0;  // no cursor data
  EXPECT_TRUE(ler(b));
  b.cursor.resize(8);  // shorter than the cursor's own record
  EXPECT_TRUE(ler(b));
}

}  // namespace
}  // namespace vantor
