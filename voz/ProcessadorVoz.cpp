#include "voz/ProcessadorVoz.h"

#include <webrtc/modules/audio_processing/include/audio_processing.h>

#include <algorithm>

namespace vantor {

namespace {

std::string xaRecusa(int codigo) {
  return "processamento de voz recusou a configuração (" + std::to_string(codigo) + ")";
}

}  // namespace

ProcessadorVoz::ProcessadorVoz() = default;
ProcessadorVoz::~ProcessadorVoz() = default;

bool ProcessadorVoz::xlIniciar(std::string& erro) {
  webrtc::Config config;
  // The reported delays of a desktop sound server are rough: let the
  // canceller estimate the delay and use its longer filter.
  config.Set<webrtc::DelayAgnostic>(new webrtc::DelayAgnostic(true));
  config.Set<webrtc::ExtendedFilter>(new webrtc::ExtendedFilter(true));
  // The experimental gain control drives an analog microphone volume that
  // this stream doesn't have.
  config.Set<webrtc::ExperimentalAgc>(new webrtc::ExperimentalAgc(false));
  apm_.reset(webrtc::AudioProcessing::Create(config));
  if (!apm_) {
    erro = "processamento de voz indisponível (criação falhou)";
    return false;
  }
  const webrtc::ProcessingConfig formato = {
      {webrtc::StreamConfig(kTaxa, 1), webrtc::StreamConfig(kTaxa, 1),
       webrtc::StreamConfig(kTaxa, 1), webrtc::StreamConfig(kTaxa, 1)}};
  int codigo = apm_->Initialize(formato);
  if (codigo == 0) codigo = apm_->high_pass_filter()->Enable(true);
  if (codigo == 0)
    codigo = apm_->echo_cancellation()->set_suppression_level(
        webrtc::EchoCancellation::kHighSuppression);
  if (codigo == 0) codigo = apm_->echo_cancellation()->Enable(true);
  if (codigo == 0) codigo = apm_->noise_suppression()->set_level(webrtc::NoiseSuppression::kHigh);
  if (codigo == 0) codigo = apm_->noise_suppression()->Enable(true);
  if (codigo == 0) codigo = apm_->gain_control()->set_mode(webrtc::GainControl::kAdaptiveDigital);
  if (codigo == 0) codigo = apm_->gain_control()->Enable(true);
  if (codigo != 0) {
    apm_.reset();
    erro = xaRecusa(codigo);
    return false;
  }
  referencia_.clear();
  entrada_.clear();
  quadro_.assign(kQuadro, 0.0f);
  return true;
}

void ProcessadorVoz::xReferencia(const float* amostras, uint32_t quantidade) {
  referencia_.insert(referencia_.end(), amostras, amostras + quantidade);
  if (referencia_.size() > kMaxReferencia) {
    const std::size_t sobra = referencia_.size() - kMaxReferencia;
    referencia_.erase(referencia_.begin(),
                      referencia_.begin() + static_cast<std::ptrdiff_t>(sobra));
  }
}

bool ProcessadorVoz::xlProcessar(const float* amostras, uint32_t quantidade, int32_t atrasoMs,
                                 std::vector<float>& saida) {
  if (!apm_) return false;
  entrada_.insert(entrada_.end(), amostras, amostras + quantidade);
  const webrtc::StreamConfig mono(kTaxa, 1);
  bool ok = true;
  std::size_t usadosEntrada = 0;
  std::size_t usadosReferencia = 0;
  while (entrada_.size() - usadosEntrada >= kQuadro) {
    // One reference frame to each microphone frame: both run on 10 ms
    // clocks, so pairing them keeps their distance steady however late this
    // thread runs (a late pass then handles several pairs at once).
    if (referencia_.size() - usadosReferencia >= kQuadro) {
      std::copy_n(referencia_.begin() + static_cast<std::ptrdiff_t>(usadosReferencia), kQuadro,
                  quadro_.begin());
      const float* canal = quadro_.data();
      float* destino = quadro_.data();
      apm_->ProcessReverseStream(&canal, mono, mono, &destino);
      usadosReferencia += kQuadro;
    }
    std::copy_n(entrada_.begin() + static_cast<std::ptrdiff_t>(usadosEntrada), kQuadro,
                quadro_.begin());
    usadosEntrada += kQuadro;
    apm_->set_stream_delay_ms(std::clamp(atrasoMs, 0, 500));
    const float* canal = quadro_.data();
    float* destino = quadro_.data();
    if (apm_->ProcessStream(&canal, mono, mono, &destino) != 0) {
      ok = false;
      continue;
    }
    saida.insert(saida.end(), quadro_.begin(), quadro_.end());
  }
  entrada_.erase(entrada_.begin(), entrada_.begin() + static_cast<std::ptrdiff_t>(usadosEntrada));
  referencia_.erase(referencia_.begin(),
                    referencia_.begin() + static_cast<std::ptrdiff_t>(usadosReferencia));
  return ok;
}

}  // namespace vantor
