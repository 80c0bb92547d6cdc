#pragma once

#include "midia/ConversaoPixels.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vantor {

// One PipeWire screen stream (BGRx or BGRA in memory the program can map;
// any other format fails), read on PipeWire's own thread: each frame by the
// offset and row stride its buffer declares, buffers without a picture (empty
// or flagged corrupted) never taking the place of one, and the pointer drawn
// in from the stream's metadata when the compositor sends it apart
// (tela/wayland/BufferPipeWire.h), with the damage the compositor tells where
// it does. Frames arrive only when the screen (or the pointer) changes; the
// newest is taken without waiting.
//
// Threads: an object belongs to one thread.
class QuadrosPipeWire {
 public:
  QuadrosPipeWire();
  ~QuadrosPipeWire();
  QuadrosPipeWire(const QuadrosPipeWire&) = delete;
  QuadrosPipeWire& operator=(const QuadrosPipeWire&) = delete;

  // Starts reading node `no` over the remote `fd` (taken over: closed by
  // this object). False with a reason.
  bool xlIniciar(int fd, uint32_t no, std::string& erro);
  // Waits up to `limiteMs` for a frame newer than the one held; true when
  // one came (then held).
  bool xlEsperarQuadro(int limiteMs);
  // Takes the newest frame if one came since the last call; true when it did.
  bool xlNovoQuadro() { return xlEsperarQuadro(0); }
  void xParar();

  // The frame held: B, G, R, unused; rows `passo` bytes apart (largura × 4). Null before
  // the first frame. Valid until the next call on this object.
  const uint8_t* xoDados() const;
  int xnLargura() const;
  int xnAltura() const;
  int xnPasso() const;
  // What the frame held changed against the one held before it (as
  // QuadroPipeWire::xlDanoLido): true with `retangulos`; false when it is the
  // whole frame or unknown.
  bool xlDano(std::vector<RetanguloPixels>& retangulos) const;
  // A failure seen on the stream (the remote went away); empty while fine.
  std::string xaFalha() const;

 private:
  struct Dados;
  std::unique_ptr<Dados> d;
};

}  // namespace vantor
