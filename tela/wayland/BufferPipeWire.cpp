#include "tela/wayland/BufferPipeWire.h"

#include <spa/buffer/meta.h>
#include <spa/param/video/raw.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace vantor {

bool xlLerImagemBuffer(const spa_buffer& buffer, int largura, int altura,
                       std::vector<uint8_t>& imagem) {
  if (largura <= 0 || altura <= 0 || buffer.n_datas < 1 || buffer.datas == nullptr) return false;
  const spa_data& d = buffer.datas[0];
  if (d.data == nullptr || d.chunk == nullptr) return false;
  // The chunk lies in the producer's memory, which it may rewrite at any
  // moment: each field is read from it once (volatile: the compiler may not
  // read it again later), and only the copy is checked and used.
  const volatile spa_chunk* produtor = d.chunk;
  spa_chunk c{};
  c.offset = produtor->offset;
  c.size = produtor->size;
  c.stride = produtor->stride;
  c.flags = produtor->flags;
  if (c.size == 0 || (c.flags & SPA_CHUNK_FLAG_CORRUPTED) != 0) return false;
  const auto* cabecalho = static_cast<const spa_meta_header*>(
      spa_buffer_find_meta_data(&buffer, SPA_META_Header, sizeof(spa_meta_header)));
  if (cabecalho != nullptr && (cabecalho->flags & SPA_META_HEADER_FLAG_CORRUPTED) != 0) return false;
  // Rows as the buffer declares them; the last row needs only its pixels,
  // not the padding after them. A stride of 0 leaves it unsaid (packed
  // rows), and so does one shorter than a row's pixels, which no layout can
  // have: mutter 48 declares the width in pixels (1920 for 7680-byte rows)
  // on some buffers whose rows are packed. The size must then hold packed
  // rows.
  const uint64_t linha = static_cast<uint64_t>(largura) * 4;
  if (c.stride < 0) return false;
  const uint64_t passo = static_cast<uint64_t>(c.stride) < linha ? linha : static_cast<uint64_t>(c.stride);
  const uint64_t necessario = (static_cast<uint64_t>(altura) - 1) * passo + linha;
  if (necessario > c.size || static_cast<uint64_t>(c.offset) + necessario > d.maxsize) return false;
  imagem.resize(static_cast<std::size_t>(linha) * static_cast<std::size_t>(altura));
  const auto* origem = static_cast<const uint8_t*>(d.data) + c.offset;
  for (int y = 0; y < altura; ++y) {
    std::memcpy(imagem.data() + static_cast<std::size_t>(y) * linha,
                origem + static_cast<std::size_t>(y) * passo, linha);
  }
  return true;
}

bool xlLerDanoBuffer(const spa_buffer& buffer, int largura, int altura,
                     std::vector<RetanguloPixels>& retangulos) {
  retangulos.clear();
  const spa_meta* meta = spa_buffer_find_meta(&buffer, SPA_META_VideoDamage);
  if (meta == nullptr || meta->data == nullptr || largura <= 0 || altura <= 0) return false;
  // An array of regions that ends at the first one of no area or at the
  // metadata's end; each copied out once (the producer's memory).
  const auto* base = static_cast<const uint8_t*>(meta->data);
  for (std::size_t p = 0; p + sizeof(spa_meta_region) <= meta->size; p += sizeof(spa_meta_region)) {
    spa_meta_region r;
    std::memcpy(&r, base + p, sizeof r);
    if (!spa_meta_region_is_valid(&r)) break;
    const int64_t x0 = std::max<int64_t>(r.region.position.x, 0);
    const int64_t y0 = std::max<int64_t>(r.region.position.y, 0);
    const int64_t x1 = std::min<int64_t>(int64_t{r.region.position.x} + r.region.size.width, largura);
    const int64_t y1 = std::min<int64_t>(int64_t{r.region.position.y} + r.region.size.height, altura);
    if (x1 <= x0 || y1 <= y0) {
      retangulos.clear();
      return false;
    }
    retangulos.push_back({static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0),
                          static_cast<int>(y1 - y0)});
  }
  return !retangulos.empty();
}

bool xlLerCursorBuffer(const spa_buffer& buffer, CursorPipeWire& cursor) {
  const spa_meta* meta = spa_buffer_find_meta(&buffer, SPA_META_Cursor);
  if (meta == nullptr || meta->data == nullptr || meta->size < sizeof(spa_meta_cursor)) return false;
  // Records copied out: the offsets inside come from the other process and
  // need not be aligned.
  const auto* base = static_cast<const uint8_t*>(meta->data);
  spa_meta_cursor lido;
  std::memcpy(&lido, base, sizeof lido);
  const spa_meta_cursor* c = &lido;
  if (!spa_meta_cursor_is_valid(c)) return false;
  CursorPipeWire novo;
  bool comImagem = false;
  if (c->bitmap_offset != 0) {
    // A new image (or none: the pointer hidden).
    if (c->bitmap_offset < sizeof(spa_meta_cursor) ||
        static_cast<uint64_t>(c->bitmap_offset) + sizeof(spa_meta_bitmap) > meta->size) {
      return false;
    }
    spa_meta_bitmap bitmap;
    std::memcpy(&bitmap, base + c->bitmap_offset, sizeof bitmap);
    const spa_meta_bitmap* b = &bitmap;
    if (b->format != 0) {
      comImagem = true;
      if (b->offset != 0 && b->size.width > 0 && b->size.height > 0) {
        const uint32_t l = b->size.width, a = b->size.height;
        if (l > kLadoMaximoCursor || a > kLadoMaximoCursor || b->stride < 0 ||
            static_cast<uint64_t>(b->stride) < uint64_t{l} * 4 ||
            b->offset < sizeof(spa_meta_bitmap)) {
          return false;
        }
        const uint64_t inicio = uint64_t{c->bitmap_offset} + b->offset;
        if (inicio + uint64_t{a - 1} * static_cast<uint64_t>(b->stride) + uint64_t{l} * 4 >
            meta->size) {
          return false;
        }
        // Byte positions of B, G, R, A in the bitmap's pixels.
        int ib = 0, ig = 1, ir = 2, ia = 3;
        switch (b->format) {
          case SPA_VIDEO_FORMAT_BGRA: break;
          case SPA_VIDEO_FORMAT_RGBA: ib = 2, ig = 1, ir = 0, ia = 3; break;
          case SPA_VIDEO_FORMAT_ARGB: ib = 3, ig = 2, ir = 1, ia = 0; break;
          case SPA_VIDEO_FORMAT_ABGR: ib = 1, ig = 2, ir = 3, ia = 0; break;
          default: return false;
        }
        novo.visivel = true;
        novo.largura = static_cast<int>(l);
        novo.altura = static_cast<int>(a);
        novo.pontaX = c->hotspot.x;
        novo.pontaY = c->hotspot.y;
        novo.imagem.resize(static_cast<std::size_t>(l) * a * 4);
        for (uint32_t y = 0; y < a; ++y) {
          const uint8_t* p = base + inicio + uint64_t{y} * static_cast<uint64_t>(b->stride);
          uint8_t* q = novo.imagem.data() + static_cast<std::size_t>(y) * l * 4;
          for (uint32_t x = 0; x < l; ++x, p += 4, q += 4) {
            q[0] = p[ib], q[1] = p[ig], q[2] = p[ir], q[3] = p[ia];
          }
        }
      }
    }
  }
  if (comImagem) {
    cursor = std::move(novo);
  }
  cursor.x = c->position.x;
  cursor.y = c->position.y;
  return true;
}

void xDesenharCursor(const CursorPipeWire& cursor, uint8_t* imagem, int largura, int altura) {
  if (!cursor.visivel || imagem == nullptr || cursor.imagem.size() <
      static_cast<std::size_t>(cursor.largura) * static_cast<std::size_t>(cursor.altura) * 4) {
    return;
  }
  const int64_t x0 = int64_t{cursor.x} - cursor.pontaX, y0 = int64_t{cursor.y} - cursor.pontaY;
  const int64_t xi = std::max<int64_t>(0, -x0), yi = std::max<int64_t>(0, -y0);
  const int64_t xf = std::min<int64_t>(cursor.largura, int64_t{largura} - x0);
  const int64_t yf = std::min<int64_t>(cursor.altura, int64_t{altura} - y0);
  for (int64_t y = yi; y < yf; ++y) {
    const uint8_t* p = cursor.imagem.data() + (y * cursor.largura + xi) * 4;
    uint8_t* q = imagem + ((y0 + y) * largura + x0 + xi) * 4;
    for (int64_t x = xi; x < xf; ++x, p += 4, q += 4) {
      const unsigned resto = 255u - p[3];
      for (int i = 0; i < 3; ++i)
        q[i] = static_cast<uint8_t>(std::min(255u, p[i] + (q[i] * resto + 127u) / 255u));
    }
  }
}

void QuadroPipeWire::xDefinirTamanho(int l, int a) {
  temSequencia = false;
  std::lock_guard<std::mutex> trava(mutex);
  largura = l;
  altura = a;
  temImagem = novidade = false;
  dano.clear();
  danoInteiro = true;
}

namespace {

// Whether the buffer's chunk declares a picture (whether or not it can be
// read): a size, and no corruption flagged.
bool xlDeclaraImagem(const spa_buffer& buffer) {
  if (buffer.n_datas < 1 || buffer.datas == nullptr || buffer.datas[0].chunk == nullptr)
    return false;
  const volatile spa_chunk* c = buffer.datas[0].chunk;
  return c->size != 0 && (c->flags & SPA_CHUNK_FLAG_CORRUPTED) == 0;
}

}  // namespace

bool QuadroPipeWire::xlAoBuffer(const spa_buffer& buffer, std::string* registro) {
  int l = 0, a = 0;
  {
    std::lock_guard<std::mutex> trava(mutex);
    l = largura;
    a = altura;
  }
  const bool comImagem = xlLerImagemBuffer(buffer, l, a, lida);
  const bool comDano = comImagem && xlLerDanoBuffer(buffer, l, a, danoBuffer);
  const bool comCursor = xlLerCursorBuffer(buffer, cursorLido);
  // A buffer the producer numbered past the next one: one went missing on
  // the way, and with it maybe a picture and its damage.
  const auto* cabecalho = static_cast<const spa_meta_header*>(
      spa_buffer_find_meta_data(&buffer, SPA_META_Header, sizeof(spa_meta_header)));
  bool faltou = false;
  if (cabecalho != nullptr) {
    const uint64_t seq = static_cast<const volatile spa_meta_header*>(cabecalho)->seq;
    faltou = temSequencia && seq > sequencia + 1;
    temSequencia = true;
    sequencia = seq;
  }
  // A picture that came and cannot be read takes its damage with it.
  const bool perdida = !comImagem && xlDeclaraImagem(buffer);
  if (registro != nullptr) {
    *registro = "seq " + (cabecalho != nullptr ? std::to_string(sequencia) : std::string("-")) +
                (faltou ? " (faltou)" : "") + (comImagem ? " imagem" : " sem imagem") +
                (perdida ? " ilegível" : "") + (comCursor ? " cursor" : "");
    if (buffer.n_datas >= 1 && buffer.datas != nullptr && buffer.datas[0].chunk != nullptr) {
      const spa_data& d = buffer.datas[0];
      const volatile spa_chunk* c = d.chunk;
      *registro += " chunk " + std::to_string(c->offset) + "/" + std::to_string(c->size) + "/" +
                   std::to_string(c->stride) + "/" + std::to_string(c->flags) + " max " +
                   std::to_string(d.maxsize) + (d.data == nullptr ? " sem memória" : "") +
                   " cabeçalho " +
                   std::to_string(cabecalho != nullptr ? cabecalho->flags : 0u);
    }
    if (comImagem) *registro += comDano ? " dano" : " dano desconhecido";
    // (Appended piece by piece: GCC 12's -Wrestrict misreads " " + a temporary.)
    for (const RetanguloPixels& r : comDano ? danoBuffer : std::vector<RetanguloPixels>{}) {
      for (const std::string& parte :
           {std::string(" "), std::to_string(r.x), std::string(","), std::to_string(r.y),
            std::string("+"), std::to_string(r.largura), std::string("x"),
            std::to_string(r.altura)})
        *registro += parte;
    }
  }
  bool nova = false;
  {
    std::lock_guard<std::mutex> trava(mutex);
    if (faltou || perdida) {
      danoInteiro = true;
      dano.clear();
    }
    if (comImagem && l == largura && a == altura) {
      imagem.swap(lida);
      temImagem = true;
      nova = true;
      // Past a few buffers' worth the reader is told the whole picture.
      if (!comDano || dano.size() + danoBuffer.size() > 4 * kMaximoRegioesDano) {
        danoInteiro = true;
        dano.clear();
      } else if (!danoInteiro) {
        dano.insert(dano.end(), danoBuffer.begin(), danoBuffer.end());
      }
    }
    if (comCursor) {
      cursor = cursorLido;
      nova = nova || temImagem;
    }
    novidade = novidade || nova;
  }
  if (nova) mudou.notify_all();
  return nova;
}

bool QuadroPipeWire::xlEsperar(int limiteMs, std::vector<uint8_t>& destino, int& l, int& a) {
  CursorPipeWire c;
  {
    std::unique_lock<std::mutex> trava(mutex);
    if (!mudou.wait_for(trava, std::chrono::milliseconds(std::max(0, limiteMs)),
                        [&] { return novidade && temImagem; })) {
      return false;
    }
    destino.assign(imagem.begin(), imagem.end());
    l = largura;
    a = altura;
    c = cursor;
    novidade = false;
    danoLido.swap(dano);
    danoLidoInteiro = danoInteiro;
    dano.clear();
    danoInteiro = false;
  }
  xDesenharCursor(c, destino.data(), l, a);
  // The pointer's old place and its new one changed too.
  if (cursorDesenhado.largura > 0) danoLido.push_back(cursorDesenhado);
  cursorDesenhado = RetanguloPixels{};
  const int64_t x0 = std::max<int64_t>(int64_t{c.x} - c.pontaX, 0);
  const int64_t y0 = std::max<int64_t>(int64_t{c.y} - c.pontaY, 0);
  const int64_t x1 = std::min<int64_t>(int64_t{c.x} - c.pontaX + c.largura, l);
  const int64_t y1 = std::min<int64_t>(int64_t{c.y} - c.pontaY + c.altura, a);
  if (c.visivel && x1 > x0 && y1 > y0) {
    cursorDesenhado = {static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0),
                       static_cast<int>(y1 - y0)};
    danoLido.push_back(cursorDesenhado);
  }
  return true;
}

bool QuadroPipeWire::xlDanoLido(std::vector<RetanguloPixels>& retangulos) const {
  retangulos.clear();
  if (danoLidoInteiro) return false;
  retangulos = danoLido;
  return true;
}

}  // namespace vantor
