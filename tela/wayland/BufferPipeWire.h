#pragma once

// The buffers of a PipeWire screen stream read into our own picture: each
// buffer declares where its picture lies (offset, size, row stride) and may
// carry the pointer as metadata (position and, when it changed, its image).
// A buffer comes from another process: everything it declares is checked
// against the memory it has and the negotiated size before anything is read.
//
// The functions are pure; QuadroPipeWire is fed on PipeWire's thread and read
// on the reader's thread.

#include "midia/ConversaoPixels.h"

#include <spa/buffer/buffer.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace vantor {

// Damage rectangles asked of the compositor with each buffer (past them it
// tells their bounding box, or the whole picture).
constexpr int kMaximoRegioesDano = 16;

// Largest pointer image taken (bigger ones are left out, the last one kept).
constexpr int kLadoMaximoCursor = 256;

// The pointer as the stream's metadata gave it: position in the stream's
// pixels, hotspot and image (B, G, R, A premultiplied, rows largura × 4).
struct CursorPipeWire {
  bool visivel = false;
  int32_t x = 0;
  int32_t y = 0;
  int32_t pontaX = 0;
  int32_t pontaY = 0;
  int largura = 0;
  int altura = 0;
  std::vector<uint8_t> imagem;
};

// The picture of one buffer of a `largura` × `altura` BGRx/BGRA stream into
// `imagem` (rows largura × 4 apart). False, with `imagem` untouched, when the
// buffer has none: no data, size 0, flagged corrupted (its chunk or its
// header), or a declared layout that does not fit its memory (a stride
// shorter than a row of pixels is taken as packed rows).
bool xlLerImagemBuffer(const spa_buffer& buffer, int largura, int altura,
                       std::vector<uint8_t>& imagem);

// The damage metadata (SPA_META_VideoDamage) of one buffer of a
// `largura` × `altura` stream: true with `retangulos` (what changed since
// the stream's previous picture, clipped to the picture, those of no area
// left out) when the buffer carries at least one region; false (the whole
// picture: unknown) when it carries none, or an entry that does not lie on
// the picture.
bool xlLerDanoBuffer(const spa_buffer& buffer, int largura, int altura,
                     std::vector<RetanguloPixels>& retangulos);

// The pointer metadata of one buffer applied to `cursor`: true when the
// buffer had valid pointer data (the position, and the image when it brought
// a new one); false, with `cursor` untouched, otherwise.
bool xlLerCursorBuffer(const spa_buffer& buffer, CursorPipeWire& cursor);

// Draws the pointer into a picture (rows largura × 4 apart), clipped to it.
void xDesenharCursor(const CursorPipeWire& cursor, uint8_t* imagem, int largura, int altura);

// The newest picture of a stream with the pointer from its metadata. Buffers
// without a picture (the 0-byte, corrupted-flagged ones a compositor sends
// when only the pointer moved) never replace the picture held: they move the
// pointer, and count as news only once a picture has come.
//
// A buffer's damage is what changed since the producer's picture before it:
// when a picture went missing on the way (the producer's sequence numbers
// skip one) or came and could not be read, what changed since is unknown,
// and the next picture tells the whole.
class QuadroPipeWire {
 public:
  // The negotiated size (PipeWire's thread); the picture held is dropped.
  void xDefinirTamanho(int largura, int altura);
  // One buffer of the stream (PipeWire's thread); true when it brought news.
  // With `registro`, one line about it (sequence, chunk, damage) goes there.
  bool xlAoBuffer(const spa_buffer& buffer, std::string* registro = nullptr);
  // The reader: waits up to `limiteMs` for news since the last call; then
  // `destino` gets the picture with the pointer drawn (rows largura × 4).
  bool xlEsperar(int limiteMs, std::vector<uint8_t>& destino, int& largura, int& altura);
  // The reader: what the picture xlEsperar gave last changed against the
  // one it gave before (the damage of every buffer between them, and the
  // pointer's old and new places): true with `retangulos`; false when it is
  // the whole picture or unknown (a buffer without damage metadata, the first
  // picture of a size).
  bool xlDanoLido(std::vector<RetanguloPixels>& retangulos) const;

 private:
  std::mutex mutex;
  std::condition_variable mudou;
  int largura = 0;
  int altura = 0;
  std::vector<uint8_t> imagem;  // guarded
  bool temImagem = false;
  bool novidade = false;
  CursorPipeWire cursor;        // guarded
  // Damage since the reader's last picture (guarded); whole: unknown.
  std::vector<RetanguloPixels> dano;
  bool danoInteiro = true;
  std::vector<uint8_t> lida;    // PipeWire's thread only
  CursorPipeWire cursorLido;    // PipeWire's thread only
  std::vector<RetanguloPixels> danoBuffer;  // PipeWire's thread only
  // The sequence number of the producer's last buffer (PipeWire's thread).
  bool temSequencia = false;
  uint64_t sequencia = 0;
  // The reader's: the damage of its last picture and where it drew the
  // pointer (no area: not drawn).
  std::vector<RetanguloPixels> danoLido;
  bool danoLidoInteiro = true;
  RetanguloPixels cursorDesenhado;
};

}  // namespace vantor
