#pragma once

// The program's command line. Pure: reading the options only describes what
// the start must do; the application carries it out.

#include <cstdint>
#include <string>
#include <vector>

namespace vantor {

// The four service modes of the design. They exist on the command line so
// that a service installation made for another platform fails clearly.
inline constexpr const char* kModosServico[] = {"--servico", "--ajudante", "--instalar-servico",
                                                "--desinstalar-servico"};
// The mode named when the command line is exactly that one argument, byte for
// byte; "" otherwise.
std::string xaModoServico(const std::vector<std::string>& argumentos);

// One step of reading the options, in the order of the arguments.
struct PassoArgumento {
  enum class Tipo { Bandeja, AguardarPid, Ignorado } tipo = Tipo::Ignorado;
  std::int64_t pid = 0;  // AguardarPid
  std::string digitos;   // AguardarPid: the value as written
};

struct OpcoesCliente {
  bool bandeja = false;
  std::int64_t pidAguardar = 0;  // the last valid "--aguardar-pid=" value; 0 = none
  std::vector<PassoArgumento> passos;
};

// "--bandeja" exactly; "--aguardar-pid=" followed by 1 to 10 ASCII digits
// (each occurrence waits; the last value stays); any other argument is
// ignored (and must be logged without its text).
OpcoesCliente xoLerOpcoes(const std::vector<std::string>& argumentos);

// "--help" or "-h" among the arguments: the start prints xaTextoAjuda and
// ends with 0, before the toolkit (no display needed) and before anything is
// logged or written.
bool xlPedeAjuda(const std::vector<std::string>& argumentos);
// The options the program takes, in Portuguese, for the terminal.
std::string xaTextoAjuda();

}  // namespace vantor
