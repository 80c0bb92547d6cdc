/*
 * Turns text into desktop-entry syntax and back, with no state kept between calls.
 * xoChavesEntradaDesktop splits a file into raw pairs, whose values still need
 * xlDesescaparValorDesktop. Quoting an Exec argument and escaping a value are separate layers:
 * xaArgumentoExec does only the first.
 */
#include "base/EntradaDesktop.h"

namespace vantor {

namespace {

// Characters that make an Exec argument need double quotes.
constexpr const char* kReservados = " \t\n\"'\\><~|&;$*?#()`";

}  // namespace

std::string xaEscaparValorDesktop(const std::string& texto) {
  std::string saida;
  for (std::size_t i = 0; i < texto.size(); ++i) {
    const char c = texto[i];
    if (c == '\\') {
      saida += "\\\\";
    } else if (c == '\n') {
      saida += "\\n";
    } else if (c == '\t') {
      saida += "\\t";
    } else if (c == '\r') {
      saida += "\\r";
    } else if (c == ' ' && i == 0) {
      // Only the first blank needs this: two leading blanks become "\s" and a plain blank, which
      // no longer starts the value.
      saida += "\\s";
    } else {
      saida += c;
    }
  }
  return saida;
}

bool xlDesescaparValorDesktop(const std::string& texto, std::string& saida) {
  saida.clear();
  bool conhecidos = true;
  for (std::size_t i = 0; i < texto.size(); ++i) {
    if (texto[i] != '\\') {
      saida += texto[i];
      continue;
    }
    // Stepping past the backslash consumes the pair as a unit, so two backslashes followed by "n"
    // give one backslash and "n", not a line feed.
    if (++i == texto.size()) {
      saida += '\\';
      return false;
    }
    switch (texto[i]) {
      case '\\':
        saida += '\\';
        break;
      case 'n':
        saida += '\n';
        break;
      case 't':
        saida += '\t';
        break;
      case 'r':
        saida += '\r';
        break;
      case 's':
        saida += ' ';
        break;
      default:
        saida += '\\';
        saida += texto[i];
        conhecidos = false;
        break;
    }
  }
  return conhecidos;
}

std::string xaArgumentoExec(const std::string& argumento) {
  // Without quotes an empty argument would leave no trace on the line.
  const bool aspas = argumento.empty() || argumento.find_first_of(kReservados) != std::string::npos;
  std::string saida = aspas ? "\"" : "";
  for (char c : argumento) {
    // These four are all in kReservados, so an unquoted argument never holds one. For example, a$b
    // comes out as "a\$b", quotes included.
    if (aspas && (c == '"' || c == '`' || c == '$' || c == '\\')) saida += '\\';
    saida += c;
    // "%" alone does not call for quotes: 100% becomes 100%%.
    if (c == '%') saida += '%';
  }
  if (aspas) saida += '"';
  return saida;
}

std::vector<std::pair<std::string, std::string>> xoChavesEntradaDesktop(const std::string& texto,
                                                                        bool& temGrupo) {
  std::vector<std::pair<std::string, std::string>> chaves;
  temGrupo = false;
  bool noGrupo = false;
  std::size_t inicio = 0;
  while (inicio < texto.size()) {
    std::size_t fim = texto.find('\n', inicio);
    if (fim == std::string::npos) fim = texto.size();
    std::string linha = texto.substr(inicio, fim - inicio);
    inicio = fim + 1;
    if (!linha.empty() && linha.back() == '\r') linha.pop_back();
    if (linha.empty() || linha[0] == '#') continue;
    if (linha[0] == '[') {
      // Any other group header switches collection off again, while temGrupo stays true once set.
      noGrupo = linha == "[Desktop Entry]";
      temGrupo = temGrupo || noGrupo;
      continue;
    }
    if (!noGrupo) continue;
    // The first "=" splits, so a value may hold more of them: "Exec=a --x=1" gives "a --x=1".
    const std::size_t igual = linha.find('=');
    if (igual == std::string::npos) continue;
    std::string chave = linha.substr(0, igual);
    while (!chave.empty() && chave.back() == ' ') chave.pop_back();
    std::size_t valorInicio = igual + 1;
    while (valorInicio < linha.size() && linha[valorInicio] == ' ') ++valorInicio;
    chaves.emplace_back(std::move(chave), linha.substr(valorInicio));
  }
  return chaves;
}

}  // namespace vantor
