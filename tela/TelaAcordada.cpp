/*
 * Turns the start and stop of a share into taking and dropping one inhibition object. The held
 * pointer is the whole state, and the mutex stays locked through the request and its logging, so a
 * start and a stop on different threads cannot interleave.
 */
#include "tela/TelaAcordada.h"

#include <utility>

#include "base/Log.h"

namespace vantor {

TelaAcordada::TelaAcordada(std::shared_ptr<InibidorOcio> i) : inibidor(std::move(i)) {}

TelaAcordada::~TelaAcordada() { xAoTransmissao(false); }

void TelaAcordada::xAoTransmissao(bool ligada) {
  std::lock_guard<std::mutex> trava(mutex);
  if (!ligada) {
    // Keeps a repeated stop, or destruction after an ordinary stop, from logging a release that
    // did not happen.
    if (!inibicao) return;
    inibicao.reset();
    xLogInfo("tela remota: bloqueio e apagamento da tela por inatividade liberados");
    return;
  }
  if (!inibidor || inibicao) return;
  std::string erro;
  inibicao = inibidor->xoInibir(kMotivo, erro);
  if (inibicao && !inibicao->xlConfirmada()) {
    xLogAviso(
        "tela remota: bloqueio e apagamento da tela por inatividade pedidos ao desktop, sem "
        "confirmação (" +
        inibicao->xaMeio() + ")");
  } else if (inibicao) {
    xLogInfo(
        "tela remota: bloqueio e apagamento da tela por inatividade suspensos durante o "
        "compartilhamento (" +
        inibicao->xaMeio() + ")");
  } else {
    xLogAviso(
        "tela remota: a tela pode se bloquear ou apagar por inatividade durante o "
        "compartilhamento: " +
        erro);
  }
}

bool TelaAcordada::xlInibindo() const {
  std::lock_guard<std::mutex> trava(mutex);
  return inibicao != nullptr;
}

}  // namespace vantor
