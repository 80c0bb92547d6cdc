#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace vantor {

// WebRTC's audio processing (echo cancellation, noise suppression, gain
// control and the high-pass filter) over one 48 kHz mono float stream in
// 10 ms frames. Debian 12 ships the library's 0.3 API and Debian 13 its 1.x
// API, which differ in everything but the idea: CMake compiles the one
// implementation the machine's library takes (CancelamentoWebrtc03.cpp or
// CancelamentoWebrtc1.cpp); ProcessadorVoz does the framing over either.
// Used by one thread only.
class CancelamentoWebrtc {
 public:
  CancelamentoWebrtc();
  ~CancelamentoWebrtc();
  CancelamentoWebrtc(const CancelamentoWebrtc&) = delete;
  CancelamentoWebrtc& operator=(const CancelamentoWebrtc&) = delete;

  // Creates and configures the processing for `taxa` Hz mono; false with a
  // whole description for the user in `erro`.
  bool xlIniciar(uint32_t taxa, std::string& erro);

  // One 10 ms frame of what goes to the speaker (the echo to remove).
  void xReferencia(float* quadro);

  // One 10 ms frame of the microphone, processed in place; `atrasoMs` is the
  // reference's way from xReferencia to its echo here. False when the
  // library refused the frame.
  bool xlProcessar(float* quadro, int32_t atrasoMs);

 private:
  struct Estado;
  std::unique_ptr<Estado> estado_;
  uint32_t taxa_ = 0;
};

// The text of a refused configuration, shared by both implementations.
std::string xaRecusaCancelamento(int codigo);

}  // namespace vantor
