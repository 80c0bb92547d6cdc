#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vantor {

// How much the transmitter asks of the processor. On a busy machine, where
// the frames come out late, it lowers its own cost a step at a time, first
// the frame rate (the rate asked for, then two thirds of it, then half) and
// then the picture's size (each side halved); when the frames are cheap again
// it comes back, the size first (at the rate it has), and while the full
// size does not fit, the rate at half size.
//
// A frame's time is counted from its turn (when it was due) to the hand-over
// of its pieces: lateness in waking up and the work itself, as a starved
// thread sees them. Every second (one reading) the median time per frame is
// compared with the frame interval of the current step:
// - at 85 % or more the frames no longer fit: down at once, as many rate
//   steps as it takes for frames made that much cheaper to fit, at full size
//   then to the lowest rate at half size; a reading of so few frames that
//   one slow frame makes it (a frame that took the whole second) steps only
//   when the reading before it was over the limit too: a cause that lasts;
// - a step up is taken after three readings in a row in which the frames,
//   made that much dearer by the step, would still take at most 60 % of the
//   interval; so a step up does not go straight down.
// What a step costs is its rate times the time of one frame; a frame at half
// size takes about half the time of a full one, not a quarter: the screen is
// still read whole and averaged down, and waking up costs the same; only
// the encoding has a quarter of the pixels. That guess is wrong on a machine
// that starves the transmitter (a longer frame waits longer for a processor
// in every slice): the full size taken back at its first reading goes back
// to the step it left, and is tried again only after twice as many cheap
// readings as the last time (up to kLeiturasParaTamanhoMaximo); a full size
// that holds its first reading resets that.
// A reading starts afresh after each change, and the first frame after a
// change (a new step, a new area, a key frame) is not counted: its cost is
// the change's (new buffers to touch, a whole picture to encode), not the
// machine's.
//
// Pure: times are microseconds of one monotonic clock, passed in. Belongs to
// one thread (the transmitter's).
class CustoQuadros {
 public:
  CustoQuadros(int quadrosPorSegundo, std::int64_t agoraUs);

  // One frame: due at `turnoUs`, its pieces handed over at `fimUs`. True when
  // the step changed (read the new rate and size).
  bool xlQuadroFeito(std::int64_t turnoUs, std::int64_t fimUs);
  // The next frame comes after a change of the transmitter's own (a new
  // area, a key frame): not counted.
  void xDescontarProximo() { descontar = true; }
  // Whether the picture can be made smaller (false where the region is
  // already shown at half size): without it the size step is not taken, and
  // a step at half size goes back to the smallest rate at full size.
  void xDefinirTamanhoReduzivel(bool reduzivel, std::int64_t agoraUs);

  int xnQuadrosPorSegundo() const;
  std::int64_t xnIntervaloUs() const { return 1000000 / xnQuadrosPorSegundo(); }
  // 2 while the size is halved, else 1.
  int xnDivisor() const;
  // The current step for the log: "10 quadros/s", "8 quadros/s, metade do tamanho".
  std::string xaDescricao() const;

  static constexpr std::int64_t kLeituraUs = 1000000;
  static constexpr int kLeiturasParaSubir = 3;
  static constexpr int kLeiturasParaTamanhoMaximo = 24;

 private:
  struct Passo {
    std::size_t taxa;  // index into taxas
    int divisor;
    bool operator==(const Passo&) const = default;
  };
  // The occupation the frames would have at step `p`, from `ocupacao` at the current one.
  double xdOcupacaoEm(const Passo& p, double ocupacao) const;
  void xMudarPara(Passo novo, std::int64_t agoraUs);

  std::vector<int> taxas;  // frames per second, highest first
  Passo atual{0, 1};
  bool reduzivel = true;
  std::int64_t inicioLeitura;
  std::vector<std::int64_t> tempos;  // of the frames in this reading
  int baratasTamanho = 0;            // readings in a row in which the full size would fit
  int baratasTaxa = 0;               // readings in a row in which the next rate would fit
  int leiturasParaTamanho = kLeiturasParaSubir;
  // Set on a step up to full size until its first reading: the step it left.
  bool provandoTamanho = false;
  bool descontar = false;        // the next frame is not counted
  bool lentaAntes = false;       // the last reading was over the limit
  Passo antesDoTamanho{0, 2};
};

}  // namespace vantor
