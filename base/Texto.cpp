/*
 * Decodes, checks, cuts and converts UTF-8 text, and offers small ASCII helpers for trimming,
 * case, prefixes and lines. xnDecodificarUtf8 is the base of validation, visible text and the wide
 * conversion: each caller advances by the length it returns, which is at least 1 even for bad
 * bytes, so their loops end. xAcrescentarUtf8 is the encoder for the way back.
 */
#include "base/Texto.h"

namespace vantor {

namespace {

constexpr char32_t kSubstituto = 0xFFFD;

}  // namespace

// Needs i below texto.size(). On bad input the result is the count of bytes before the one that
// failed, which the next call reads afresh: E2 82 41 returns 2, then 41 decodes as "A". C3 A9
// gives 3 * 64 + 0x29 = 0xE9.
std::size_t xnDecodificarUtf8(const std::string& texto, std::size_t i, char32_t& cp, bool& valido) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(texto[k]); };
  const unsigned char b0 = byte(i);
  valido = false;
  if (b0 < 0x80) {
    cp = b0;
    valido = true;
    return 1;
  }
  std::size_t tamanho;
  unsigned char minimo = 0x80, maximo = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    tamanho = 2;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    tamanho = 3;
    cp = b0 & 0x0F;
    // The narrower ranges of the second byte shut out overlong forms (after E0 and F0), surrogates
    // (after ED) and values above 0x10FFFF (after F4).
    if (b0 == 0xE0) minimo = 0xA0;
    if (b0 == 0xED) maximo = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    tamanho = 4;
    cp = b0 & 0x07;
    if (b0 == 0xF0) minimo = 0x90;
    if (b0 == 0xF4) maximo = 0x8F;
  } else {
    return 1;
  }
  for (std::size_t k = 1; k < tamanho; ++k) {
    if (i + k >= texto.size()) return k;
    const unsigned char b = byte(i + k);
    const unsigned char lo = (k == 1) ? minimo : 0x80;
    const unsigned char hi = (k == 1) ? maximo : 0xBF;
    if (b < lo || b > hi) return k;
    cp = (cp << 6) | (b & 0x3F);
  }
  valido = true;
  return tamanho;
}

bool xlUtf8Valido(const std::string& texto) {
  for (std::size_t i = 0; i < texto.size();) {
    char32_t ponto = 0;
    bool valido = false;
    i += xnDecodificarUtf8(texto, i, ponto, valido);
    if (!valido) return false;
  }
  return true;
}

std::string xaTextoVisivel(const std::string& texto, std::size_t limite) {
  static const char kHex[] = "0123456789abcdef";
  std::string saida;
  for (std::size_t i = 0; i < texto.size();) {
    char32_t ponto = 0;
    bool valido = false;
    const std::size_t tamanho = xnDecodificarUtf8(texto, i, ponto, valido);
    const bool controle = ponto < 0x20 || ponto == 0x7F || (ponto >= 0x80 && ponto < 0xA0) ||
                          ponto == 0x2028 || ponto == 0x2029 || ponto == 0x85;
    std::string pedaco;
    // Doubled so that a backslash in the text cannot be mistaken for the start of an escape: a
    // newline shows as \x0a, a typed \x0a as \\x0a.
    if (valido && ponto == '\\') {
      pedaco = "\\\\";
    } else if (valido && !controle) {
      pedaco = texto.substr(i, tamanho);
    } else {
      for (std::size_t k = i; k < i + tamanho; ++k) {
        const auto b = static_cast<unsigned char>(texto[k]);
        pedaco += {'\\', 'x', kHex[b >> 4], kHex[b & 0xF]};
      }
    }
    // limite counts bytes of output, and a piece goes in whole or not at all, so no character or
    // escape is split. The ellipsis comes on top of the limit.
    if (saida.size() + pedaco.size() > limite) return saida + "…";
    saida += pedaco;
    i += tamanho;
  }
  return saida;
}

void xAcrescentarUtf8(std::string& saida, char32_t cp) {
  // Surrogates and values above 0x10FFFF have no UTF-8 form and become U+FFFD.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kSubstituto;
  if (cp < 0x80) {
    saida.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    saida.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    saida.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    saida.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    saida.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    saida.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    saida.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    saida.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    saida.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    saida.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string xaCortarUtf8(const std::string& texto, std::size_t limite) {
  if (texto.size() <= limite) return texto;
  // Steps back while the first byte left out is a continuation byte: 61 C3 A9 cut at 2 meets A9,
  // moves to C3 and keeps only "a".
  std::size_t n = limite;
  while (n > 0 && (static_cast<unsigned char>(texto[n]) & 0xC0) == 0x80) --n;
  return texto.substr(0, n);
}

std::wstring xaParaLargo(const std::string& texto) {
  std::wstring saida;
  saida.reserve(texto.size());
  std::size_t i = 0;
  while (i < texto.size()) {
    char32_t cp = 0;
    bool valido = false;
    i += xnDecodificarUtf8(texto, i, cp, valido);
    // One U+FFFD stands for each bad stretch the decoder skips, not for each byte.
    saida.push_back(static_cast<wchar_t>(valido ? cp : kSubstituto));
  }
  return saida;
}

std::string xaDeLargo(const std::wstring& texto) {
  std::string saida;
  saida.reserve(texto.size());
  for (wchar_t c : texto) xAcrescentarUtf8(saida, static_cast<char32_t>(c));
  return saida;
}

std::string xaAparar(const std::string& texto) {
  constexpr const char* kBrancos = " \t\r\n";
  const auto inicio = texto.find_first_not_of(kBrancos);
  if (inicio == std::string::npos) return {};
  const auto fim = texto.find_last_not_of(kBrancos);
  return texto.substr(inicio, fim - inicio + 1);
}

std::string xaMinusculas(const std::string& texto) {
  std::string saida = texto;
  for (char& c : saida) {
    // Only ASCII letters change; the bytes of accented letters are all 0x80 or above and stay as
    // they are.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return saida;
}

bool xlComecaCom(const std::string& texto, const std::string& prefixo) {
  return texto.size() >= prefixo.size() && texto.compare(0, prefixo.size(), prefixo) == 0;
}

bool xlTerminaCom(const std::string& texto, const std::string& sufixo) {
  // The size test comes first because the unsigned subtraction would wrap for a text shorter than
  // sufixo.
  return texto.size() >= sufixo.size() &&
         texto.compare(texto.size() - sufixo.size(), sufixo.size(), sufixo) == 0;
}

// Only texto is lowered, so prefixo must be given in lower case; a capital letter in it matches
// nothing.
bool xlComecaComSemCaixa(std::string_view texto, std::string_view prefixo) {
  if (texto.size() < prefixo.size()) return false;
  for (std::size_t i = 0; i < prefixo.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(texto[i]);
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
    if (c != static_cast<unsigned char>(prefixo[i])) return false;
  }
  return true;
}

std::string xaComErro(const std::string& texto, int codigo) {
  return texto + " (erro " + std::to_string(codigo) + ")";
}

std::vector<std::string> xoLinhasTexto(const std::string& texto) {
  std::vector<std::string> linhas;
  std::size_t inicio = 0;
  // A final newline adds no empty line, but empty lines between others are kept: "a\n\nb\n" gives
  // "a", "" and "b". A carriage return stays in its line.
  while (inicio < texto.size()) {
    std::size_t fim = texto.find('\n', inicio);
    if (fim == std::string::npos) fim = texto.size();
    linhas.push_back(texto.substr(inicio, fim - inicio));
    inicio = fim + 1;
  }
  return linhas;
}

}  // namespace vantor
