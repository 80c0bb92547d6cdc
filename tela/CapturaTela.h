#pragma once

#include "midia/ConversaoPixels.h"
#include "tela/MonitoresTela.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vantor {

// Capture of one region of the user's screen into a BGRA picture with the
// pointer drawn in. Made by TelaLocal::xoNovaCaptura.
//
// Threads: an object belongs to one thread (a connection's transmitter, or
// the diagnosis worker for the capture test); it holds its own connection to
// the display, so several captures may run on several threads at once.
//
// State: idle until xlIniciar succeeds, then started until the next
// xlIniciar, xEncerrar or destruction. Start again whenever the region
// changes.
class CapturaTela {
 public:
  virtual ~CapturaTela() = default;

  // Prepares the capture of a region (releasing what a previous start held).
  // The picture is the region divided by its divisor, rounded down to even
  // sizes; with divisor 2 each picture pixel is the mean of a 2 × 2 block.
  // False with a reason in erro ("tamanho da tela inválido" among them); the
  // object is then idle.
  virtual bool xlIniciar(const RegiaoCaptura& regiao, std::string& erro) = 0;
  // Copies the region's current content into the picture (only what
  // changed, where the capture knows it) and draws the pointer over it
  // (pointer problems never fail a capture). False when not started or when
  // the copy fails; the previous picture then stays, or partly updated, and
  // the next capture reads it whole.
  virtual bool xlCapturar() = 0;
  // Releases the display resources; idle afterwards.
  virtual void xEncerrar() = 0;

  // Captures that need the user's consent (the desktop portal on Wayland):
  // whether the user has ended the share for good (refused it or stopped
  // it). xlIniciar and xlCapturar then fail, and the capture never asks
  // again: the share is over.
  virtual bool xlEncerradaPeloUsuario() const { return false; }
  // Whether the user allowed control of the computer along with the picture
  // (false: view only). Meaningful once xlIniciar succeeded.
  virtual bool xlControlePermitido() const { return true; }
  // Any thread: an xlIniciar waiting for the user gives up at once.
  virtual void xInterromper() {}

  // Captures that are told when the screen changes (PipeWire's frames come
  // only then; X11 with the DAMAGE extension): true once started, and
  // xlAguardarMudanca waits up to `limiteMs` for a change newer than the
  // picture held, true as soon as one came (the next xlCapturar takes the
  // newest). Others: false, and the wait returns false at once.
  virtual bool xlAvisaMudancas() const { return false; }
  virtual bool xlAguardarMudanca(int limiteMs) {
    (void)limiteMs;
    return false;
  }

  // What the last successful xlCapturar changed in the picture since the
  // successful capture before it, for those who convert or encode only
  // that: true with `retangulos` in the picture's pixels, inside it and not
  // overlapping (empty when nothing changed), covering every pixel that may
  // differ, the pointer's old and new places among them; false when it is
  // the whole picture or unknown: always after a start, after a failed
  // capture, after xLerInteiraNaProxima, and for a capture that cannot tell.
  // `retangulos` is cleared first; the answer stays until the next call of
  // xlCapturar, xlIniciar or xEncerrar.
  virtual bool xlRetangulosMudados(std::vector<RetanguloPixels>& retangulos) const = 0;
  // The next xlCapturar reads the whole region again and tells it as whole
  // (before a key frame: whatever a missed change left stale is healed).
  virtual void xLerInteiraNaProxima() = 0;

  // Picture of the last capture: rows top-down, B, G, R and an unused byte
  // per pixel, row stride largura × 4. Null while idle. Valid until the next
  // call on this object.
  int xnLargura() const { return largura; }
  int xnAltura() const { return altura; }
  const RegiaoCaptura& xoRegiao() const { return regiao; }
  const uint8_t* xoPixels() const { return pixels; }

 protected:
  int largura = 0;
  int altura = 0;
  RegiaoCaptura regiao;
  uint8_t* pixels = nullptr;
};

}  // namespace vantor
