#pragma once

// The drawing overlay as a test sees it: every call the drawing window made,
// in order, and the state of the last one.

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tela/JanelaDesenho.h"
#include "tela/ModeloDesenho.h"

namespace vantor::testes {

struct RegistroSuperficie {
  std::vector<std::string> chamadas;  // "mostrar 1920x1080 2" (area, figures), "ocultar"
  int mostrada = 0;                   // xlMostrar calls
  int ocultada = 0;                   // xOcultar calls
  std::size_t tracos = 0;             // figures of the last xlMostrar
  RegiaoCaptura regiao;               // area of the last xlMostrar
};

class SuperficieFalsa : public SuperficieDesenho {
 public:
  explicit SuperficieFalsa(std::shared_ptr<RegistroSuperficie> registro)
      : registro(std::move(registro)) {}
  bool xlMostrar(const RegiaoCaptura& regiao, const ModeloDesenho& modelo) override {
    ++registro->mostrada;
    registro->tracos = modelo.xoTracos().size();
    registro->regiao = regiao;
    registro->chamadas.push_back("mostrar " + std::to_string(regiao.largura) + "x" +
                                 std::to_string(regiao.altura) + " " +
                                 std::to_string(registro->tracos));
    return true;
  }
  void xOcultar() override {
    ++registro->ocultada;
    registro->chamadas.push_back("ocultar");
  }

 private:
  std::shared_ptr<RegistroSuperficie> registro;
};

}  // namespace vantor::testes
