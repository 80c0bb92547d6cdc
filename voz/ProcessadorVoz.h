#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vantor {

class CancelamentoWebrtc;

// Echo cancellation, noise suppression and automatic gain for the
// microphone, in process (WebRTC's audio processing), on 48 kHz mono float
// audio. The far-end reference is what goes to the speaker: hand it in with
// xReferencia as it is written; the echo of it is removed from what
// xProcessar gets. Both streams may come in pieces of any length; the work
// is done in 10 ms frames, one reference frame with each microphone frame,
// and what is left over waits for the next call.
// Used by one thread only (the capture thread feeds both directions).
class ProcessadorVoz {
 public:
  static constexpr uint32_t kTaxa = 48000;
  static constexpr uint32_t kQuadro = kTaxa / 100;  // 10 ms
  // At most this much reference waits unprocessed (250 ms, beyond any echo
  // path): a reference that runs ahead of the microphone loses its oldest
  // samples.
  static constexpr std::size_t kMaxReferencia = kTaxa / 4;

  ProcessadorVoz();
  ~ProcessadorVoz();
  ProcessadorVoz(const ProcessadorVoz&) = delete;
  ProcessadorVoz& operator=(const ProcessadorVoz&) = delete;

  // Creates and configures the processing; false with a whole description
  // for the user in `erro` ("processamento de voz indisponível ..." or
  // "... recusou a configuração (código)").
  bool xlIniciar(std::string& erro);

  void xReferencia(const float* amostras, uint32_t quantidade);

  // Appends the processed samples of every whole 10 ms frame now available.
  // `atrasoMs`: the time from a reference sample's arrival here to its echo
  // reaching xProcessar (the adaptive delay estimate refines it). False when
  // the processing failed (the frame is then left out).
  bool xlProcessar(const float* amostras, uint32_t quantidade, int32_t atrasoMs,
                   std::vector<float>& saida);

 private:
  std::unique_ptr<CancelamentoWebrtc> apm_;
  std::vector<float> referencia_;
  std::vector<float> entrada_;
  std::vector<float> quadro_;
};

}  // namespace vantor
