/*
 * Passes each session hook on to the parts held in partes, which this object owns, in the order
 * xAdicionar stored them. The loops walk the vector directly, so a hook must not lead to
 * xAdicionar on this same object: push_back could reallocate and leave the running loop with
 * invalid iterators.
 */
#include "app/sessao/ComplementosCompostos.h"

namespace vantor {

void ComplementosCompostos::xAdicionar(std::unique_ptr<ComplementosJanela> parte) {
  // A null part is dropped here, which lets the loops below call through each pointer without a
  // check.
  if (parte) partes.push_back(std::move(parte));
}

void ComplementosCompostos::xAoMudarSessao(const TextosStatus& textos) {
  for (auto& p : partes) p->xAoMudarSessao(textos);
}
void ComplementosCompostos::xAtualizar(const TextosStatus& textos) {
  for (auto& p : partes) p->xAtualizar(textos);
}
void ComplementosCompostos::xTique(std::int64_t agora, bool aninhado) {
  for (auto& p : partes) p->xTique(agora, aninhado);
}
void ComplementosCompostos::xAoAutenticar() {
  for (auto& p : partes) p->xAoAutenticar();
}
void ComplementosCompostos::xAoAceitarChamado(std::int64_t chamadoId, const std::string& atendente,
                                              bool transferido) {
  for (auto& p : partes) p->xAoAceitarChamado(chamadoId, atendente, transferido);
}
void ComplementosCompostos::xAoEncerrarSessao(const std::string& motivo, std::int64_t agora) {
  for (auto& p : partes) p->xAoEncerrarSessao(motivo, agora);
}
void ComplementosCompostos::xAoFimAtendimento(std::int64_t chamadoId, const std::string& atendente,
                                              std::int64_t agora) {
  for (auto& p : partes) p->xAoFimAtendimento(chamadoId, atendente, agora);
}
void ComplementosCompostos::xEmAtendimento() {
  for (auto& p : partes) p->xEmAtendimento();
}
void ComplementosCompostos::xAoEsconderJanela() {
  for (auto& p : partes) p->xAoEsconderJanela();
}
void ComplementosCompostos::xAoIniciarEncerramento(std::int64_t agora) {
  for (auto& p : partes) p->xAoIniciarEncerramento(agora);
}
bool ComplementosCompostos::xlOcupado() {
  bool algum = false;
  // The part is asked before algum is read, so || cannot short-circuit and each part's xlOcupado
  // runs even after one said true.
  for (auto& p : partes) algum = p->xlOcupado() || algum;
  return algum;
}
void ComplementosCompostos::xFinalizar(EtapaFinal etapa) {
  for (auto& p : partes) p->xFinalizar(etapa);
}

}  // namespace vantor
