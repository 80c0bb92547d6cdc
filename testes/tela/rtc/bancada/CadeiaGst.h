#pragma once

// The bare chain a user would run with gst-launch-1.0 on the same display:
// ximagesrc (a full read each tick, the pointer drawn) → VP8 realtime at the
// engine's speed, bitrate and one thread → VP8 decoding, nothing between. It
// tells when a decoded frame shows a colour at the attendant's sampled point,
// so that a change's latency through it stands beside the engine's.

#include <string>

typedef struct _GstElement GstElement;

namespace vantor::bancada {

class CadeiaGst {
 public:
  explicit CadeiaGst(const std::string& display);
  ~CadeiaGst();
  CadeiaGst(const CadeiaGst&) = delete;
  CadeiaGst& operator=(const CadeiaGst&) = delete;

  // False with the reason in erro() when the pipeline did not start.
  bool xlAtiva() const { return pipeline != nullptr; }
  const std::string& xaErro() const { return erro; }
  // The pipeline, as gst-launch-1.0 takes it.
  const std::string& xaDescricao() const { return descricao; }

  // Drops the decoded frames received so far.
  void xDescartar();
  // Waits up to limiteMs for a decoded frame whose sampled point shows
  // `cor` (0xRRGGBB, within the encoder's error): when it came out of the
  // decoder (steady clock, seconds), or a negative number.
  double xnAguardarCor(unsigned cor, int limiteMs);

 private:
  std::string descricao;
  std::string erro;
  GstElement* pipeline = nullptr;
  GstElement* saida = nullptr;
};

}  // namespace vantor::bancada
