/*
 * Input overrides format their arguments into one text line and hand it to xlAnotar, which appends
 * it in call order under a mutex. A test sets the public fields for the share it wants, runs the
 * code that takes a SessaoPortal, then reads the lines back with xoChamadas.
 */
#pragma once

// A stand-in for the desktop portal's session: given streams and grants,
// every input call recorded as one line ("ponteiro 7 959 539", "botao 272 1",
// "roda 1", "tecla 65105 1", "codigo 30 1").

#include "tela/SessaoPortal.h"

#include <mutex>
#include <string>
#include <vector>

namespace vantor {

class SessaoPortalFalsa : public SessaoPortal {
 public:
  bool xlIniciar(const std::string&, int, std::string&) override { return true; }
  std::vector<FluxoPortal> xoFluxos() const override { return fluxos; }
  bool xlControlePermitido() const override { return controle; }
  bool xlEncerrada() const override { return encerrada; }
  // Fails with -1 and a reason on every call, so no test gets a video stream from here.
  int xnAbrirPipeWire(std::string& erro) override {
    erro = "sem PipeWire";
    return -1;
  }
  // The casts drop the fraction, so 959.5 is recorded as 959.
  bool xlMoverPonteiro(uint32_t fluxo, double x, double y) override {
    return xlAnotar("ponteiro " + std::to_string(fluxo) + " " + std::to_string(int(x)) + " " +
                    std::to_string(int(y)));
  }
  bool xlBotao(int codigo, bool p) override {
    return xlAnotar("botao " + std::to_string(codigo) + " " + (p ? "1" : "0"));
  }
  bool xlRoda(int passos) override { return xlAnotar("roda " + std::to_string(passos)); }
  bool xlTecla(uint32_t keysym, bool p) override {
    return xlAnotar("tecla " + std::to_string(keysym) + " " + (p ? "1" : "0"));
  }
  bool xlCodigoTecla(uint32_t codigo, bool p) override {
    return xlAnotar("codigo " + std::to_string(codigo) + " " + (p ? "1" : "0"));
  }
  void xInterromper() override {}
  void xFechar() override { encerrada = true; }

  // Returns a copy made under the lock, so the caller can go through it while further input is
  // being recorded.
  std::vector<std::string> xoChamadas() {
    std::lock_guard<std::mutex> t(mutex);
    return chamadas;
  }

  std::vector<FluxoPortal> fluxos = {{7, 0, 0, 1920, 1080}};
  bool controle = true;
  bool encerrada = false;

 private:
  // Without control, or once xFechar has run, the call reports failure and leaves no line. A test
  // can thus tell refused input from input that got through.
  bool xlAnotar(const std::string& linha) {
    if (!controle || encerrada) return false;
    std::lock_guard<std::mutex> t(mutex);
    chamadas.push_back(linha);
    return true;
  }
  std::mutex mutex;
  std::vector<std::string> chamadas;
};

}  // namespace vantor
