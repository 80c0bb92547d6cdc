#pragma once

// Sound devices for the capture, playback, engine and window tests: a
// microphone that returns what the test queues, a speaker that records what
// it gets and plays it at the real rate, each able to refuse opening or to
// fail later, and the devices' presence and notices as the test sets them.

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "voz/DispositivosAudio.h"

namespace vantor {

struct EstadoAudioFalso {
  std::mutex mutex;
  // Microphone.
  bool abreComEco = true;
  std::string erroEco = "processamento de voz: sem microfone padrão";
  bool abreSemEco = true;
  bool microfoneFalha = false;   // every open microphone reports a failure
  std::vector<float> aCapturar;  // handed out at the next read, then emptied
  bool repetirCaptura = false;   // keep handing out aCapturar (as a live microphone)
  int aberturasComEco = 0;
  int aberturasSemEco = 0;
  // Speaker.
  bool abreAltoFalante = true;
  bool altoFalanteFalha = false;
  std::vector<float> tocado;  // everything written, in order
  int aberturasAltoFalante = 0;
  // Presence and notices.
  std::atomic<bool> temMicrofoneESaida{false};
  bool avisar = false;  // xoAvisar registers (its function kept in `aviso`); else null
  std::function<void()> aviso;
};

class AvisoAudioFalso : public AvisoDispositivosAudio {
 public:
  bool xlAtivo() const override { return true; }
};

class EntradaFalsa : public EntradaAudio {
 public:
  explicit EntradaFalsa(std::shared_ptr<EstadoAudioFalso> e) : e_(std::move(e)) {}
  bool xlLer(std::vector<float>& amostras) override {
    std::lock_guard<std::mutex> trava(e_->mutex);
    if (e_->microfoneFalha) return false;
    amostras.insert(amostras.end(), e_->aCapturar.begin(), e_->aCapturar.end());
    if (!e_->repetirCaptura) e_->aCapturar.clear();
    return true;
  }

 private:
  std::shared_ptr<EstadoAudioFalso> e_;
};

class SaidaFalsa : public SaidaAudio {
 public:
  explicit SaidaFalsa(std::shared_ptr<EstadoAudioFalso> e) : e_(std::move(e)) {}
  bool xlPendentes(uint32_t& quantidade) override {
    std::lock_guard<std::mutex> trava(e_->mutex);
    if (e_->altoFalanteFalha) return false;
    const auto tocados = std::chrono::duration_cast<std::chrono::microseconds>(
                             std::chrono::steady_clock::now() - inicio_)
                             .count() *
                         48 / 1000;
    const int64_t resta = static_cast<int64_t>(escritos_) - tocados;
    if (resta <= 0) {  // an underrun: playing resumes from what comes next
      inicio_ = std::chrono::steady_clock::now();
      escritos_ = 0;
    }
    quantidade = resta > 0 ? static_cast<uint32_t>(resta) : 0;
    return true;
  }
  bool xlEscrever(const float* amostras, uint32_t quantidade) override {
    std::lock_guard<std::mutex> trava(e_->mutex);
    if (e_->altoFalanteFalha) return false;
    e_->tocado.insert(e_->tocado.end(), amostras, amostras + quantidade);
    escritos_ += quantidade;
    return true;
  }

 private:
  std::shared_ptr<EstadoAudioFalso> e_;
  std::chrono::steady_clock::time_point inicio_ = std::chrono::steady_clock::now();
  uint64_t escritos_ = 0;
};

class DispositivosAudioFalsos : public DispositivosAudio {
 public:
  std::shared_ptr<EstadoAudioFalso> e = std::make_shared<EstadoAudioFalso>();

  std::unique_ptr<EntradaAudio> xoAbrirMicrofone(bool cancelarEco, InfoDispositivoAudio& info,
                                                 std::string& erro) override {
    std::lock_guard<std::mutex> trava(e->mutex);
    if (cancelarEco) {
      ++e->aberturasComEco;
      if (!e->abreComEco) {
        erro = e->erroEco;
        return nullptr;
      }
      info = {"Microfone USB", 44100, 2, false, "Alto-falantes"};
    } else {
      ++e->aberturasSemEco;
      if (!e->abreSemEco) {
        erro = "sem microfone padrão";
        return nullptr;
      }
      info = {"Microfone USB", 44100, 2, false, "-"};
    }
    return std::make_unique<EntradaFalsa>(e);
  }

  std::unique_ptr<SaidaAudio> xoAbrirAltoFalante(InfoDispositivoAudio& info,
                                                 std::string& erro) override {
    std::lock_guard<std::mutex> trava(e->mutex);
    ++e->aberturasAltoFalante;
    if (!e->abreAltoFalante) {
      erro = "sem alto-falante padrão";
      return nullptr;
    }
    info = {"Alto-falantes", 44100, 2, true, "-"};
    return std::make_unique<SaidaFalsa>(e);
  }

  bool xlTemMicrofoneESaida() override { return e->temMicrofoneESaida; }
  std::unique_ptr<AvisoDispositivosAudio> xoAvisar(std::function<void()> f) override {
    std::lock_guard<std::mutex> trava(e->mutex);
    if (!e->avisar) return nullptr;
    e->aviso = std::move(f);
    return std::make_unique<AvisoAudioFalso>();
  }
};

}  // namespace vantor
