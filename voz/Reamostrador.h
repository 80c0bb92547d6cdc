#pragma once

#include <cstdint>
#include <vector>

namespace vantor {

// Converts a stream of mono float samples from one rate to another with a
// windowed-sinc interpolator (Blackman window, kernel tabulated at 64 points
// per input sample, read with linear interpolation). Blocks of any length may
// be fed as they arrive: the input still needed is kept between calls, so the
// output is seamless. The stream is delayed by the kernel's half-width in
// input samples. Used by one thread only.
class Reamostrador {
 public:
  // Rates in Hz. Resets all state (held input is dropped). A rate that is not
  // positive leaves the resampler unconfigured: blocks then pass unchanged.
  void xConfigurar(int32_t taxaEntrada, int32_t taxaSaida);

  // Takes the next count input samples and appends every output sample that
  // can now be computed; never clears saida. The number appended varies by
  // one around count x output rate / input rate.
  void xProcessar(const float* entrada, uint32_t quantidade, std::vector<float>& saida);

  // The kernel's value at a distance of x input samples; 0 beyond the table.
  float xdNucleo(double x) const;

 private:
  bool igual_ = true;
  double passo_ = 1.0;
  double posicao_ = 0.0;
  int32_t meiaLargura_ = 0;
  double corte_ = 1.0;
  std::vector<float> tabela_;
  std::vector<float> historico_;
};

}  // namespace vantor
