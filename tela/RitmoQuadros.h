#pragma once

#include <cstdint>

namespace vantor {

// When the transmitter takes its next frame: at most one per interval, and
// a frame that ends late moves the schedule (frames then follow each other,
// no burst to catch up).
//
// A capture that tells when the screen changed (PipeWire: frames come only
// then; X11 with the DAMAGE extension) is not read at fixed ticks: once the
// interval since the last frame has passed, the next change is taken as
// soon as it arrives, so a change after a quiet moment does not wait for a
// tick. Without a change the picture held is taken one interval later at
// the latest and goes again: the last change always reaches the attendant,
// even when the link could not take its frame or a key frame was asked for
// and the screen stays still. Such a repeat holds no change back: the next
// change goes as soon as the repeat's work is over.
//
// Pure: times are microseconds of one monotonic clock, passed in.
class RitmoQuadros {
 public:
  RitmoQuadros(std::int64_t intervaloUs, bool porMudanca, std::int64_t agoraUs);

  // Until when to wait before the next frame, whatever happens.
  std::int64_t xnEsperarAte() const { return maisCedo; }
  // Then until when to wait for a change (xnEsperarAte() for a capture that
  // does not tell): the frame is taken at a change or at this time.
  std::int64_t xnMudancaAte() const { return porMudanca ? repetirEm : maisCedo; }
  // A frame was taken at `inicioUs` and its work ended at `fimUs`.
  void xQuadroFeito(std::int64_t inicioUs, std::int64_t fimUs);
  // The same for a frame of a change that was already waiting when the
  // earliest time came (a screen that keeps changing): its turn is that
  // time, as at a fixed pace, so that a transmitter that wakes up late (a
  // busy machine) does not slow the pace by its lateness at every frame.
  void xQuadroDeMudancaEsperando(std::int64_t fimUs);
  // The same for a frame taken because no change came by xnMudancaAte()
  // (the held picture again). Taken before that time, or for a capture that
  // does not tell, the same as xQuadroFeito.
  void xQuadroRepetido(std::int64_t inicioUs, std::int64_t fimUs);

 private:
  std::int64_t intervalo;
  bool porMudanca;
  std::int64_t maisCedo;
  std::int64_t repetirEm;
};

}  // namespace vantor
