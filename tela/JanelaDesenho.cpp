/*
 * Ties the figures to one region: a command goes through the model first, then the overlay is
 * repainted from it, or hidden once no figure is left.
 */
#include "tela/JanelaDesenho.h"

namespace vantor {

JanelaDesenho::JanelaDesenho(std::unique_ptr<SuperficieDesenho> s) : superficie(std::move(s)) {}

bool JanelaDesenho::xlAplicar(const ComandoEntrada& comando, const RegiaoCaptura& nova) {
  if (nova.largura <= 0 || nova.altura <= 0) return false;
  if (nova.x != regiao.x || nova.y != regiao.y || nova.largura != regiao.largura ||
      nova.altura != regiao.altura || nova.divisor != regiao.divisor) {
    modelo.xLimpar();
    regiao = nova;
  }
  const bool mudou = modelo.xlAplicar(comando);
  // A refused command still reaches the overlay when the model is empty, because a region change
  // may just have cleared figures it was showing.
  if (!mudou && !modelo.xoTracos().empty()) return false;
  xAtualizarJanela();
  return mudou;
}

void JanelaDesenho::xLimpar() {
  modelo.xLimpar();
  if (superficie) superficie->xOcultar();
}

void JanelaDesenho::xAtualizarJanela() {
  if (!superficie) return;
  if (modelo.xoTracos().empty()) {
    superficie->xOcultar();
    return;
  }
  superficie->xlMostrar(regiao, modelo);
}

}  // namespace vantor
