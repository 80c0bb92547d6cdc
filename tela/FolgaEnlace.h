#pragma once

#include <cstdint>
#include <deque>

namespace vantor {

// How much of the screen's stream the link may hold before the
// transmitter skips a frame ("pulados (rede lenta)"): what the far end has
// not yet acknowledged (CanalRtc::xnPendentes) against a limit that
// follows the link. The limit is what the far end acknowledged over the
// last kJanelaMs, taken for kAtrasoMs (so the link holds about that much
// time of the stream, whatever its speed), at least kMinimo (a start, or a
// still screen, measures little). A link that acknowledged nothing for
// kParadoMs while something waited has stalled: no frame goes until what
// waits is acknowledged, so a stall holds only what was on its way when it
// began, and once the link is back the next frame is the screen as it is
// then.
//
// Pure: times are milliseconds of one monotonic clock, passed in. One
// thread (the transmitter's).
class FolgaEnlace {
 public:
  static constexpr std::uint64_t kMinimo = 16384;
  static constexpr std::int64_t kAtrasoMs = 500;
  static constexpr std::int64_t kJanelaMs = 1000;
  static constexpr std::int64_t kParadoMs = 1000;

  // One look at the link at `agoraMs`: `entregues` bytes handed to it since
  // the start, `pendentes` of them not yet acknowledged. Whether a new
  // frame may go.
  bool xlLivre(std::int64_t agoraMs, std::uint64_t entregues, std::uint64_t pendentes);
  // The limit at the last look (0 while the link is stalled).
  std::uint64_t xnLimite() const { return limite; }
  // The encoder's rate (kbit/s, at most `maximo`) after a look that found
  // the link `livre` or not: a frame's own time on a slow link is what a
  // change waits for, so while the link is the bottleneck the rate follows
  // it (kFracaoTaxa of what it acknowledged), and while it takes every
  // frame the rate climbs back by a tenth every kPassoTaxaMs. Never below
  // kKbpsMinimo.
  int xnKbps(std::int64_t agoraMs, bool livre, int maximo);

  static constexpr int kKbpsMinimo = 100;
  static constexpr int kFracaoTaxaPorcento = 80;
  static constexpr std::int64_t kPassoTaxaMs = 500;

 private:
  struct Amostra {
    std::int64_t ms;
    std::uint64_t confirmados;
  };
  std::deque<Amostra> amostras;
  std::uint64_t confirmados = 0;
  std::int64_t progressoEm = -1;  // last look with more acknowledged (or nothing waiting)
  std::uint64_t limite = kMinimo;
  std::uint64_t vazao = 0;  // bytes acknowledged a second, over the window
  int kbps = 0;             // 0: the maximum
  std::int64_t taxaEm = -1;  // when the rate last changed
};

}  // namespace vantor
