#pragma once

// A private PulseAudio server for one test process: its own runtime folder
// and socket (so tests running at the same time never share one), a null
// sink "saida" as the speaker, a null sink "boca" that the test plays into,
// and a source "microfone" that hears "boca" (a remap of its monitor, so it
// is no monitor itself). PULSE_SERVER points at it for the whole process.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "voz/pulse/ConexaoPulse.h"

namespace vantor {

class ServidorPulseTeste {
 public:
  ServidorPulseTeste();
  ~ServidorPulseTeste();

  // How long the server may take to serve its socket: seconds on an idle
  // machine, far more on a loaded one (a busy CI machine runs many tests,
  // each under the sanitizers, beside it).
  static constexpr std::chrono::milliseconds kLimiteInicio{60000};

  // False (with the reason in `erro`) when the server did not come up.
  bool xlPronto() const { return erro.empty(); }
  std::string erro;

  // Module index, or -1.
  int xnCarregar(const std::string& modulo, const std::string& argumentos);
  bool xlDescarregar(int indice);
  bool xlCarregarAltoFalante();  // "saida", made the default sink
  bool xlCarregarMicrofone();    // "microfone", made the default source
  int altoFalante = -1;
  int microfone = -1;

  // What each stream of the server holds right now, in ms: every playback
  // stream ("→ sink") and recording stream ("← source"), its own buffer
  // plus its device's. For benchmarks.
  std::vector<std::pair<std::string, double>> xoLatenciasFluxos();

 private:
  pid_t pid_ = -1;
  std::string pasta_;
  std::unique_ptr<ConexaoPulse> conexao_;
};

// Plays f(n) for the n-th sample, 48 kHz mono, into a sink until destroyed.
class GeradorPulse {
 public:
  GeradorPulse(const std::string& destino, std::function<float(uint64_t)> f);
  ~GeradorPulse();

 private:
  static void xAoPedir(pa_stream* fluxo, std::size_t bytes, void* u);
  ConexaoPulse conexao_;
  pa_stream* fluxo_ = nullptr;
  std::function<float(uint64_t)> f_;
  uint64_t n_ = 0;
};

// Records a source (48 kHz mono float) until destroyed.
class GravadorPulse {
 public:
  explicit GravadorPulse(const std::string& fonte);
  ~GravadorPulse();
  std::vector<float> xoAmostras();
  void xLimpar();

 private:
  static void xAoLer(pa_stream* fluxo, std::size_t bytes, void* u);
  ConexaoPulse conexao_;
  pa_stream* fluxo_ = nullptr;
  std::mutex mutex_;
  std::vector<float> amostras_;
};

// Frequency of a tone at 48 kHz from the median period between its rising
// zero crossings.
double xdFrequencia(const std::vector<float>& v, std::size_t de, std::size_t ate);
double xdRms(const std::vector<float>& v, std::size_t de, std::size_t ate);

}  // namespace vantor
