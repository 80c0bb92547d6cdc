// webrtc-audio-processing 1.x (Debian 13).
#include <modules/audio_processing/include/audio_processing.h>

#include <algorithm>

#include "voz/CancelamentoWebrtc.h"

namespace vantor {

struct CancelamentoWebrtc::Estado {
  rtc::scoped_refptr<webrtc::AudioProcessing> apm;
};

CancelamentoWebrtc::CancelamentoWebrtc() = default;
CancelamentoWebrtc::~CancelamentoWebrtc() = default;

bool CancelamentoWebrtc::xlIniciar(uint32_t taxa, std::string& erro) {
  estado_.reset();
  // Create() hands a new object with no reference yet: the pointer takes the first.
  rtc::scoped_refptr<webrtc::AudioProcessing> apm(webrtc::AudioProcessingBuilder().Create());
  if (!apm) {
    erro = "processamento de voz indisponível (criação falhou)";
    return false;
  }
  webrtc::AudioProcessing::Config config;
  config.high_pass_filter.enabled = true;
  // The desktop echo canceller (AEC3) estimates the delay itself: a desktop
  // sound server's reported delays are rough.
  config.echo_canceller.enabled = true;
  config.echo_canceller.mobile_mode = false;
  config.noise_suppression.enabled = true;
  config.noise_suppression.level = webrtc::AudioProcessing::Config::NoiseSuppression::kHigh;
  config.gain_controller1.enabled = true;
  config.gain_controller1.mode = webrtc::AudioProcessing::Config::GainController1::kAdaptiveDigital;
  // The analog gain control drives a microphone volume that this stream
  // doesn't have.
  config.gain_controller1.analog_gain_controller.enabled = false;
  apm->ApplyConfig(config);
  const int taxaHz = static_cast<int>(taxa);
  const webrtc::ProcessingConfig formato = {
      {webrtc::StreamConfig(taxaHz, 1), webrtc::StreamConfig(taxaHz, 1),
       webrtc::StreamConfig(taxaHz, 1), webrtc::StreamConfig(taxaHz, 1)}};
  const int codigo = apm->Initialize(formato);
  if (codigo != 0) {
    erro = xaRecusaCancelamento(codigo);
    return false;
  }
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
  estado_->apm->set_stream_delay_ms(std::clamp(atrasoMs, 0, 500));
  const float* canal = quadro;
  return estado_->apm->ProcessStream(&canal, mono, mono, &quadro) == 0;
}

}  // namespace vantor
