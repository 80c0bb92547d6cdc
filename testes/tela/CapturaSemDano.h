#pragma once

// A capture that loses what changed while `esconder` is set, as a compositor
// or an X server whose damage leaves a change out: it waits as the capture
// it wraps does but tells no change, and its captures tell that nothing
// changed — except one read whole on request (xLerInteiraNaProxima, passed
// on), which tells what the wrapped capture tells.

#include <gtest/gtest.h>

#include "tela/CapturaTela.h"
#include "testes/comum/Espera.h"
#include "testes/comum/RelogioTeste.h"
#include "testes/tela/QuadrosRetransmitidos.h"

#include <atomic>
#include <cstdlib>
#include <functional>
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

// The engine relaying the screen (its video pieces, each after a 5-byte
// header, from `pecas`) from a capture that hides the damage of the change
// `mudar` makes, the decoded picture showing grey level `cinza` at (10, 10)
// once it arrives: the change does not reach the attendant while the
// engine's clock stands still, turn after turn, and does once it has moved
// a second; afterwards a comparison that finds nothing different sends
// nothing.
inline void xConferirMudancaEscondida(EstadoSemDano& estado, RelogioTeste& relogio,
                                      const std::function<std::vector<std::string>()>& pecas,
                                      const std::function<void()>& mudar, int cinza) {
  auto mostra = [&](int g) { return std::abs(xnUltimoCinza(pecas(), 5, 10, 10) - g) <= 3; };
  auto turnos = [&](int n) {
    const int antes = estado.esperas.load();
    return xlEsperar([&] { return estado.esperas.load() >= antes + n; });
  };
  estado.esconder = true;
  mudar();
  ASSERT_TRUE(turnos(20));
  EXPECT_FALSE(mostra(cinza)) << "a mudança chegou sem dano e sem o relógio andar";
  relogio.xAvancar(1000);
  ASSERT_TRUE(xlEsperar([&] { return mostra(cinza); }, 5000))
      << "a mudança sem dano não chegou 1 s depois (pelo relógio do motor)";

  // The refining repeats over, the screen is compared again: nothing sent.
  ASSERT_TRUE(turnos(12));
  const std::size_t enviados = pecas().size();
  const int inteiras = estado.inteiras.load();
  relogio.xAvancar(1000);
  ASSERT_TRUE(xlEsperar([&] { return estado.inteiras.load() > inteiras; }));
  ASSERT_TRUE(turnos(3));
  const std::vector<std::string> depois = pecas();
  for (std::size_t i = enviados; i < depois.size(); ++i) EXPECT_LT(depois[i].size(), 100u);
  EXPECT_TRUE(mostra(cinza));
}

}  // namespace vantor::testes
