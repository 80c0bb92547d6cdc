/*
 * Reads the command line as a service mode, accepted only as the sole argument, or as the options
 * of a normal start.
 */
#include "app/Argumentos.h"

#include "base/Texto.h"

namespace vantor {

std::string xaModoServico(const std::vector<std::string>& argumentos) {
  if (argumentos.size() != 1) return "";
  for (const char* modo : kModosServico) {
    if (argumentos[0] == modo) return modo;
  }
  return "";
}

OpcoesCliente xoLerOpcoes(const std::vector<std::string>& argumentos) {
  static const std::string kPrefixoPid = "--aguardar-pid=";
  OpcoesCliente opcoes;
  for (const std::string& argumento : argumentos) {
    // Each argument yields a step, in order, even when it is not recognised; the step then keeps
    // its default type.
    PassoArgumento passo;
    if (argumento == "--bandeja") {
      passo.tipo = PassoArgumento::Tipo::Bandeja;
      opcoes.bandeja = true;
    } else if (xlComecaCom(argumento, kPrefixoPid)) {
      const std::string digitos = argumento.substr(kPrefixoPid.size());
      // "--aguardar-pid=4321" gives pid 4321; no digits, "12a" or 11 digits fail. With several
      // valid ones the last sets pidAguardar.
      bool valido = !digitos.empty() && digitos.size() <= 10;
      for (char c : digitos) valido = valido && c >= '0' && c <= '9';
      if (valido) {
        passo.tipo = PassoArgumento::Tipo::AguardarPid;
        passo.digitos = digitos;
        passo.pid = std::stoll(digitos);  // at most 10 digits: fits
        opcoes.pidAguardar = passo.pid;
      }
    }
    opcoes.passos.push_back(passo);
  }
  return opcoes;
}

}  // namespace vantor
