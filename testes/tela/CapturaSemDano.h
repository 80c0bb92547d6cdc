#pragma once

// A capture that loses what changed while `esconder` is set, as a compositor
// or an X server whose damage leaves a change out: it waits as the capture
// it wraps does but tells no change, and its captures tell that nothing
// changed — except one read whole on request (xLerInteiraNaProxima, passed
// on), which tells what the wrapped capture tells.

#include "tela/CapturaTela.h"

#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vantor::testes {

struct EstadoSemDano {
  std::atomic<bool> esconder{false};
  std::atomic<int> capturas{0};   // successful xlCapturar calls
  std::atomic<int> inteiras{0};   // whole reads asked for
  std::atomic<int> esperas{0};    // xlAguardarMudanca calls (the transmitter's turns)
};

class CapturaSemDano final : public CapturaTela {
 public:
  CapturaSemDano(std::unique_ptr<CapturaTela> c, std::shared_ptr<EstadoSemDano> e)
      : captura(std::move(c)), estado(std::move(e)) {}

  bool xlIniciar(const RegiaoCaptura& r, std::string& erro) override {
    const bool ok = captura->xlIniciar(r, erro);
    xCopiar();
    return ok;
  }
  bool xlCapturar() override {
    const bool ok = captura->xlCapturar();
    xCopiar();
    escondida = estado->esconder.load() && !inteiraPedida;
    inteiraPedida = false;
    if (ok) ++estado->capturas;
    return ok;
  }
  void xEncerrar() override {
    captura->xEncerrar();
    xCopiar();
  }
  bool xlEncerradaPeloUsuario() const override { return captura->xlEncerradaPeloUsuario(); }
  bool xlControlePermitido() const override { return captura->xlControlePermitido(); }
  void xInterromper() override { captura->xInterromper(); }
  bool xlAvisaMudancas() const override { return captura->xlAvisaMudancas(); }
  bool xlAguardarMudanca(int limiteMs) override {
    ++estado->esperas;
    return captura->xlAguardarMudanca(limiteMs) && !estado->esconder.load();
  }
  bool xlRetangulosMudados(std::vector<RetanguloPixels>& r) const override {
    if (!escondida) return captura->xlRetangulosMudados(r);
    r.clear();
    return true;
  }
  void xLerInteiraNaProxima() override {
    inteiraPedida = true;
    ++estado->inteiras;
    captura->xLerInteiraNaProxima();
  }

 private:
  void xCopiar() {
    largura = captura->xnLargura();
    altura = captura->xnAltura();
    regiao = captura->xoRegiao();
    pixels = const_cast<uint8_t*>(captura->xoPixels());
  }

  std::unique_ptr<CapturaTela> captura;
  std::shared_ptr<EstadoSemDano> estado;
  bool inteiraPedida = false;
  bool escondida = false;
};

}  // namespace vantor::testes
