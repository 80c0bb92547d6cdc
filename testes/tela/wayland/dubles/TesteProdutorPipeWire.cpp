// A producer that rewrites its buffer's chunk while the reader is at work.
// The chunk lies in the producer's shared memory: the reader must take what
// it declares once and read the picture by that alone. The producer acts at
// a set moment (the reader's first allocation, when it sizes the picture),
// so the test does not depend on how threads happen to run.
//
// Its own executable: it replaces the global allocation functions.

#include <gtest/gtest.h>

#include "BufferPipeWireFalso.h"
#include "tela/wayland/BufferPipeWire.h"

#include <cstdlib>
#include <new>
#include <vector>

namespace {

// Run once, at the next allocation after it is set.
void (*gProdutor)(void*) = nullptr;
void* gContexto = nullptr;

// Plain malloc and free behind the replaced functions (out of line: the
// compiler is not to pair them up itself).
[[gnu::noinline]] void* xReservar(std::size_t tamanho) {
  if (gProdutor != nullptr) {
    void (*agir)(void*) = gProdutor;
    gProdutor = nullptr;
    agir(gContexto);
  }
  return std::malloc(tamanho == 0 ? 1 : tamanho);
}
[[gnu::noinline]] void xSoltar(void* p) { std::free(p); }

}  // namespace

void* operator new(std::size_t tamanho) {
  if (void* p = xReservar(tamanho)) return p;
  throw std::bad_alloc();
}

void* operator new[](std::size_t tamanho) {
  if (void* p = xReservar(tamanho)) return p;
  throw std::bad_alloc();
}
// (googletest allocates with the nothrow form and frees with delete: every
// form goes through the same pair, or the sanitizer sees its allocation
// freed by ours.)
void* operator new(std::size_t tamanho, const std::nothrow_t&) noexcept {
  return xReservar(tamanho);
}
void* operator new[](std::size_t tamanho, const std::nothrow_t&) noexcept {
  return xReservar(tamanho);
}

void operator delete(void* p) noexcept { xSoltar(p); }
void operator delete(void* p, std::size_t) noexcept { xSoltar(p); }
void operator delete[](void* p) noexcept { xSoltar(p); }
void operator delete[](void* p, std::size_t) noexcept { xSoltar(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { xSoltar(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { xSoltar(p); }

namespace vantor {
namespace {

struct Mudanca {
  const char* nome;
  void (*aplicar)(spa_chunk&);
};

TEST(ProdutorPipeWire, ChunkMudadoDuranteALeituraNaoMudaOQueSeLe) {
  // 300 × 4 pixels, rows packed (1200 bytes), the picture at 0 (red 0x40);
  // behind it, at 4800, another one (red 0x99) the producer may point to.
  constexpr int l = 300, a = 4;
  constexpr uint32_t outra = 4800;
  const Mudanca mudancas[] = {
      {"deslocamento para outra imagem", [](spa_chunk& c) { c.offset = outra; }},
      {"deslocamento além da memória", [](spa_chunk& c) { c.offset = 1u << 31; }},
      {"passo além da memória", [](spa_chunk& c) { c.stride = 1 << 24; }},
      {"tamanho zerado e corrompido",
       [](spa_chunk& c) {
         c.size = 0;
         c.flags = SPA_CHUNK_FLAG_CORRUPTED;
       }},
  };
  for (const Mudanca& m : mudancas) {
    SCOPED_TRACE(m.nome);
    BufferPipeWireFalso b = BufferPipeWireFalso::xoImagem(l, a, l * 4, outra, 0, 0, 0x99);
    const BufferPipeWireFalso primeira = BufferPipeWireFalso::xoImagem(l, a, l * 4);
    std::copy(primeira.memoria.begin(), primeira.memoria.end(), b.memoria.begin());
    b.chunk.offset = 0;
    b.chunk.size = static_cast<uint32_t>(l * a * 4);
    const spa_buffer& buffer = b.xoBuffer();

    struct Contexto {
      spa_chunk* chunk;
      void (*aplicar)(spa_chunk&);
      bool agiu = false;
    } contexto{&b.chunk, m.aplicar};
    std::vector<uint8_t> imagem;  // empty: the reader allocates it
    gContexto = &contexto;
    gProdutor = [](void* p) {
      auto* c = static_cast<Contexto*>(p);
      c->aplicar(*c->chunk);
      c->agiu = true;
    };
    const bool lida = xlLerImagemBuffer(buffer, l, a, imagem);
    gProdutor = nullptr;
    ASSERT_TRUE(contexto.agiu);  // the producer did act during the read
    ASSERT_TRUE(lida);
    ASSERT_EQ(imagem.size(), static_cast<std::size_t>(l) * a * 4);
    for (int y = 0; y < a; ++y) {
      for (int x : {0, 1, 150, 299}) {
        const uint8_t* p = imagem.data() + (static_cast<std::size_t>(y) * l + x) * 4;
        EXPECT_EQ(p[0], x & 0xFF) << x << "," << y;
        EXPECT_EQ(p[1], y) << x << "," << y;
        EXPECT_EQ(p[2], 0x40) << x << "," << y;  // the first picture, not the other one
      }
    }
  }
}

}  // namespace
}  // namespace vantor
