/*
 * Turns the command line into data without acting on it: a service mode, a list of steps for the
 * start-up to carry out in order, or a request for help. Arguments are compared exactly, case
 * included.
 */
#include "app/desktop/Argumentos.h"

#include "base/Texto.h"

namespace vantor {

std::string xaModoServico(const std::vector<std::string>& argumentos) {
  // A mode counts only when it stands alone; next to "--bandeja", for example, the result is empty
  // and the start goes on.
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
    PassoArgumento passo;
    if (argumento == "--bandeja") {
      passo.tipo = PassoArgumento::Tipo::Bandeja;
      opcoes.bandeja = true;
    } else if (xlComecaCom(argumento, kPrefixoPid)) {
      const std::string digitos = argumento.substr(kPrefixoPid.size());
      // Checked before the conversion because std::stoll throws on empty text and would accept
      // "12a" as 12. So "--aguardar-pid=4321" gives 4321, while "--aguardar-pid=12a" leaves the
      // step with its default type.
      bool valido = !digitos.empty() && digitos.size() <= 10;
      for (char c : digitos) valido = valido && c >= '0' && c <= '9';
      if (valido) {
        passo.tipo = PassoArgumento::Tipo::AguardarPid;
        passo.digitos = digitos;
        passo.pid = std::stoll(digitos);  // at most 10 digits: fits
        // When the option is repeated, the last valid PID stays here, while passos keeps them all.
        opcoes.pidAguardar = passo.pid;
      }
    }
    // Added even when nothing matched, so there is one step per argument, in the order given.
    opcoes.passos.push_back(passo);
  }
  return opcoes;
}

// Found at any position; xnExecutarApp asks this before the toolkit starts, so help needs no
// display.
bool xlPedeAjuda(const std::vector<std::string>& argumentos) {
  for (const std::string& argumento : argumentos) {
    if (argumento == "--help" || argumento == "-h") return true;
  }
  return false;
}

std::string xaTextoAjuda() {
  return "Uso: SuporteVantor [opções]\n"
         "\n"
         "Suporte Sistemas Vantor: o suporte remoto da Sistemas Vantor neste computador.\n"
         "Sem opções, abre a janela do Suporte.\n"
         "\n"
         "Opções:\n"
         "  --bandeja            abre escondido, como um ícone perto do relógio (assim o\n"
         "                       Suporte abre quando inicia com a sessão)\n"
         "  --aguardar-pid=PID   espera o processo PID fechar (até 30 segundos) antes de\n"
         "                       abrir; usada quando o Suporte se reabre depois de uma\n"
         "                       atualização\n"
         "  -h, --help           mostra esta ajuda e sai\n"
         "\n"
         "Outros argumentos são ignorados.\n";
}

}  // namespace vantor
