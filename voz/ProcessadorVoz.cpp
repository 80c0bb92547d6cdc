/*
 * Cuts two audio streams of arbitrary length, speaker reference and microphone, into 10 ms frames
 * and feeds them in pairs to CancelamentoWebrtc. xlIniciar must succeed before xlProcessar does
 * anything; after that, xReferencia just stores samples and xlProcessar does the work for both
 * streams. Samples short of a full frame stay in the buffers for the next call.
 */
#include "voz/ProcessadorVoz.h"

#include <algorithm>

#include "voz/CancelamentoWebrtc.h"

namespace vantor {

std::string xaRecusaCancelamento(int codigo) {
  return "processamento de voz recusou a configuração (" + std::to_string(codigo) + ")";
}

ProcessadorVoz::ProcessadorVoz() = default;
ProcessadorVoz::~ProcessadorVoz() = default;

bool ProcessadorVoz::xlIniciar(std::string& erro) {
  auto apm = std::make_unique<CancelamentoWebrtc>();
  if (!apm->xlIniciar(kTaxa, erro)) {
    // A failed restart also drops the earlier processor, so xlProcessar returns false from then
    // on.
    apm_.reset();
    return false;
  }
  apm_ = std::move(apm);
  referencia_.clear();
  entrada_.clear();
  quadro_.assign(kQuadro, 0.0f);
  return true;
}

void ProcessadorVoz::xReferencia(const float* amostras, uint32_t quantidade) {
  referencia_.insert(referencia_.end(), amostras, amostras + quantidade);
  // With 11900 samples waiting, 480 more make 12380, so the oldest 380 go and 12000 stay.
  if (referencia_.size() > kMaxReferencia) {
    const std::size_t sobra = referencia_.size() - kMaxReferencia;
    referencia_.erase(referencia_.begin(),
                      referencia_.begin() + static_cast<std::ptrdiff_t>(sobra));
  }
}

bool ProcessadorVoz::xlProcessar(const float* amostras, uint32_t quantidade, int32_t atrasoMs,
                                 std::vector<float>& saida) {
  if (!apm_) return false;
  // 1000 samples into an empty buffer give two frames of 480 and leave 40 waiting.
  entrada_.insert(entrada_.end(), amostras, amostras + quantidade);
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
      apm_->xReferencia(quadro_.data());
      usadosReferencia += kQuadro;
    }
    std::copy_n(entrada_.begin() + static_cast<std::ptrdiff_t>(usadosEntrada), kQuadro,
                quadro_.begin());
    usadosEntrada += kQuadro;
    // The frame already counts as used, so a failure skips it without a retry and the loop goes on
    // to later frames.
    if (!apm_->xlProcessar(quadro_.data(), atrasoMs)) {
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
