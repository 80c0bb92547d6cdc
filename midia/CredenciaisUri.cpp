/*
 * Replaces the user part of TURN URIs inside free text with a marker and leaves the rest as it is.
 * One pass from left to right copies characters until a scheme with its separator is found, then
 * looks for the URI's end and its last at sign.
 */
#include "midia/CredenciaisUri.h"

#include <cstddef>

namespace vantor {

namespace {

bool xlIgualSemCaixa(const std::string& texto, std::size_t i, const char* trecho) {
  // Only the text's letters are folded, so trecho must be given in lower case.
  for (std::size_t j = 0; trecho[j] != '\0'; ++j) {
    if (i + j >= texto.size()) return false;
    char c = texto[i + j];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != trecho[j]) return false;
  }
  return true;
}

// Where a URI ends inside a text.
bool xlFimUri(unsigned char c) {
  return c <= 0x20 || c == 0x7F || c == '"' || c == '\'' || c == '<' || c == '>';
}

// After "turn" or "turns" at `i`, the length of the separator "://" or ":"
// (or their percent-encoded forms), 0 when none follows.
std::size_t xnSeparador(const std::string& texto, std::size_t i) {
  // The longer forms go first: "://" also begins with ":", and a match of 1 would count the
  // slashes as user part.
  if (xlIgualSemCaixa(texto, i, "://")) return 3;
  if (xlIgualSemCaixa(texto, i, "%3a%2f%2f")) return 9;
  if (xlIgualSemCaixa(texto, i, ":")) return 1;
  if (xlIgualSemCaixa(texto, i, "%3a")) return 3;
  return 0;
}

}  // namespace

std::string xaOcultarCredenciaisUri(const std::string& texto) {
  std::string saida;
  saida.reserve(texto.size());
  std::size_t i = 0;
  while (i < texto.size()) {
    if (!xlIgualSemCaixa(texto, i, "turn")) {
      saida += texto[i++];
      continue;
    }
    std::size_t esquema = 4;
    if (xlIgualSemCaixa(texto, i + 4, "s") && xnSeparador(texto, i + 5) > 0) esquema = 5;
    const std::size_t separador = xnSeparador(texto, i + esquema);
    if (separador == 0) {
      saida += texto[i++];
      continue;
    }
    const std::size_t inicio = i + esquema + separador;
    std::size_t fim = inicio;
    while (fim < texto.size() && !xlFimUri(static_cast<unsigned char>(texto[fim]))) ++fim;
    // The last "@" (or "%40") of the URI ends its user part.
    std::size_t arroba = std::string::npos, depois = 0;
    // Taking the last one hides a password that itself holds "@": "turn:a:b@c@host" becomes
    // "turn:[oculto]@host".
    for (std::size_t j = inicio; j < fim; ++j) {
      if (texto[j] == '@') {
        arroba = j;
        depois = j + 1;
      } else if (j + 3 <= fim && xlIgualSemCaixa(texto, j, "%40")) {
        arroba = j;
        depois = j + 3;
      }
    }
    saida.append(texto, i, inicio - i);
    if (arroba == std::string::npos) {
      // Without a user part nothing is hidden, and the scan goes on right after the separator.
      i = inicio;
      continue;
    }
    saida += "[oculto]";
    saida.append(texto, arroba, depois - arroba);
    i = depois;
  }
  return saida;
}

}  // namespace vantor
