/*
 * Keeps one list of handler registrations and hands each server message to those that match, in
 * list order. An "erro" message goes through up to three passes: first the observers of every
 * error, then the handlers matched by code or prefix, and the catch-all handlers only if none of
 * those took it. Observers do not count as delivery, so a message that reached only them still
 * returns false.
 */
#include "app/sessao/RoteadorMensagens.h"

#include <utility>

namespace vantor {

void RoteadorMensagens::xRegistrar(TipoMensagem tipo, Tratador tratador) {
  if (tipo == TipoMensagem::erro || !tratador) return;
  registros.push_back(Registro{tipo, {}, false, false, false, std::move(tratador)});
}

void RoteadorMensagens::xRegistrarErro(std::string codigo, Tratador tratador) {
  if (codigo.empty() || !tratador) return;
  registros.push_back(
      Registro{TipoMensagem::erro, std::move(codigo), false, false, false, std::move(tratador)});
}

void RoteadorMensagens::xRegistrarErrosComPrefixo(std::string prefixo, Tratador tratador) {
  if (prefixo.empty() || !tratador) return;
  registros.push_back(
      Registro{TipoMensagem::erro, std::move(prefixo), true, false, false, std::move(tratador)});
}

void RoteadorMensagens::xRegistrarErrosRestantes(Tratador tratador) {
  if (!tratador) return;
  registros.push_back(Registro{TipoMensagem::erro, {}, false, true, false, std::move(tratador)});
}

void RoteadorMensagens::xRegistrarTodosErros(Tratador tratador) {
  if (!tratador) return;
  registros.push_back(Registro{TipoMensagem::erro, {}, false, false, true, std::move(tratador)});
}

bool RoteadorMensagens::xlAtende(const Registro& r, const MensagemServidor& msg) const {
  if (r.tipo != msg.tipo) return false;
  if (msg.tipo != TipoMensagem::erro) return true;
  // The search is pinned to position 0, so the prefix "abc" takes "abcd" but not "xabc"; without
  // it the whole code must be equal.
  return r.prefixo ? msg.codigo.rfind(r.codigo, 0) == 0 : msg.codigo == r.codigo;
}

bool RoteadorMensagens::xlEntregar(const MensagemServidor& msg) const {
  // A handler may register more while it runs: those added now wait for the
  // next message.
  const std::size_t quantos = registros.size();
  for (std::size_t i = 0; i < quantos && msg.tipo == TipoMensagem::erro; ++i) {
    if (!registros[i].todos) continue;
    // Run from a copy: a handler that registers another may make the vector reallocate, which
    // would destroy the function while it runs.
    const Tratador tratador = registros[i].tratador;
    tratador(msg);
  }
  bool entregue = false;
  for (std::size_t i = 0; i < quantos; ++i) {
    if (registros[i].restante || registros[i].todos || !xlAtende(registros[i], msg)) continue;
    entregue = true;
    const Tratador tratador = registros[i].tratador;
    tratador(msg);
  }
  if (entregue || msg.tipo != TipoMensagem::erro) return entregue;
  for (std::size_t i = 0; i < quantos; ++i) {
    if (!registros[i].restante) continue;
    entregue = true;
    const Tratador tratador = registros[i].tratador;
    tratador(msg);
  }
  return entregue;
}

}  // namespace vantor
