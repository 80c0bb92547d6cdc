#pragma once

// A stand-in for the desktop's idle inhibition: counts what is taken and
// released, keeps the reasons, and can refuse. Thread-safe.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tela/InibidorOcio.h"

namespace vantor {

struct RegistroInibicao {
  std::atomic<int> pedidos{0};    // xoInibir calls
  std::atomic<int> ativas{0};     // inhibitions in force
  std::atomic<int> liberadas{0};  // inhibitions released
  std::atomic<bool> recusar{false};
  std::atomic<bool> semConfirmacao{false};  // taken, but the desktop never said it holds
  std::mutex mutex;
  std::vector<std::string> motivos;
};

class InibidorOcioFalso : public InibidorOcio {
 public:
  std::unique_ptr<Inibicao> xoInibir(const std::string& motivo, std::string& erro) override {
    ++registro->pedidos;
    if (registro->recusar) {
      erro = "nenhum meio de impedir o bloqueio (teste)";
      return nullptr;
    }
    {
      std::lock_guard<std::mutex> trava(registro->mutex);
      registro->motivos.push_back(motivo);
    }
    ++registro->ativas;
    return std::make_unique<InibicaoFalsa>(registro);
  }

  const std::shared_ptr<RegistroInibicao> registro = std::make_shared<RegistroInibicao>();

 private:
  class InibicaoFalsa : public Inibicao {
   public:
    explicit InibicaoFalsa(std::shared_ptr<RegistroInibicao> r) : registro(std::move(r)) {}
    ~InibicaoFalsa() override {
      --registro->ativas;
      ++registro->liberadas;
    }
    std::string xaMeio() const override { return "teste"; }
    bool xlConfirmada() const override { return !registro->semConfirmacao; }

   private:
    std::shared_ptr<RegistroInibicao> registro;
  };
};

}  // namespace vantor
