// webrtc-audio-processing 0.3 (Debian 12).
#include <webrtc/modules/audio_processing/include/audio_processing.h>

#include <algorithm>

#include "voz/CancelamentoWebrtc.h"

namespace vantor {

// Keeping the library's type inside Estado leaves the shared header free of any webrtc include, so
// one class declaration serves both library APIs.
struct CancelamentoWebrtc::Estado {
  std::unique_ptr<webrtc::AudioProcessing> apm;
};

// Constructor and destructor are defaulted here, after Estado is defined, because unique_ptr needs
// the complete type to delete it.
CancelamentoWebrtc::CancelamentoWebrtc() = default;
CancelamentoWebrtc::~CancelamentoWebrtc() = default;

bool CancelamentoWebrtc::xlIniciar(uint32_t taxa, std::string& erro) {
  // Dropping the old state first leaves estado_ null after a failed start. xReferencia and
  // xlProcessar dereference it without a check, so they may run only after a successful xlIniciar.
  estado_.reset();
  webrtc::Config config;
  // The reported delays of a desktop sound server are rough: let the
  // canceller estimate the delay and use its longer filter.
  config.Set<webrtc::DelayAgnostic>(new webrtc::DelayAgnostic(true));
  // Config takes ownership of the objects passed to Set, so nothing here deletes them.
  config.Set<webrtc::ExtendedFilter>(new webrtc::ExtendedFilter(true));
  // The experimental gain control drives an analog microphone volume that
  // this stream doesn't have.
  config.Set<webrtc::ExperimentalAgc>(new webrtc::ExperimentalAgc(false));
  std::unique_ptr<webrtc::AudioProcessing> apm(webrtc::AudioProcessing::Create(config));
  if (!apm) {
    erro = "processamento de voz indisponível (criação falhou)";
    return false;
  }
  const int taxaHz = static_cast<int>(taxa);
  // The four formats are microphone in, microphone out, reference in and reference out. At 48000
  // Hz each 10 ms frame holds 480 samples.
  const webrtc::ProcessingConfig formato = {
      {webrtc::StreamConfig(taxaHz, 1), webrtc::StreamConfig(taxaHz, 1),
       webrtc::StreamConfig(taxaHz, 1), webrtc::StreamConfig(taxaHz, 1)}};
  int codigo = apm->Initialize(formato);
  // Each step runs only while codigo is still 0, so the first refusal skips the rest and is the
  // code that reaches erro.
  if (codigo == 0) codigo = apm->high_pass_filter()->Enable(true);
  if (codigo == 0)
    codigo = apm->echo_cancellation()->set_suppression_level(
        webrtc::EchoCancellation::kHighSuppression);
  if (codigo == 0) codigo = apm->echo_cancellation()->Enable(true);
  if (codigo == 0) codigo = apm->noise_suppression()->set_level(webrtc::NoiseSuppression::kHigh);
  if (codigo == 0) codigo = apm->noise_suppression()->Enable(true);
  if (codigo == 0) codigo = apm->gain_control()->set_mode(webrtc::GainControl::kAdaptiveDigital);
  if (codigo == 0) codigo = apm->gain_control()->Enable(true);
  if (codigo != 0) {
    erro = xaRecusaCancelamento(codigo);
    return false;
  }
  // The members change only after every step succeeded; on the earlier returns the local pointer
  // frees the half-configured object.
  estado_ = std::make_unique<Estado>();
  estado_->apm = std::move(apm);
  taxa_ = taxa;
  return true;
}

void CancelamentoWebrtc::xReferencia(float* quadro) {
  const webrtc::StreamConfig mono(static_cast<int>(taxa_), 1);
  const float* canal = quadro;
  estado_->apm->ProcessReverseStream(&canal, mono, mono, &quadro);
}

bool CancelamentoWebrtc::xlProcessar(float* quadro, int32_t atrasoMs) {
  const webrtc::StreamConfig mono(static_cast<int>(taxa_), 1);
  // The library wants a delay before each ProcessStream while echo cancellation is on. The clamp
  // keeps it in range: -20 becomes 0 and 730 becomes 500.
  estado_->apm->set_stream_delay_ms(std::clamp(atrasoMs, 0, 500));
  // Source and destination are the same buffer, which is what makes the processing in place.
  const float* canal = quadro;
  return estado_->apm->ProcessStream(&canal, mono, mono, &quadro) == 0;
}

}  // namespace vantor
