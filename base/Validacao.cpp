/*
 * Judges single fields byte by byte and answers yes or no, without changing the text or saying
 * which rule failed. One-byte tests are handed to xlTodos, which adds the length bounds. Fields
 * with a shape of their own, such as a prefix, an extension or a numeric range, have that part
 * checked separately. Nothing is kept between calls, so they can be made in any order.
 */
#include "base/Validacao.h"

namespace vantor {

namespace {

bool xlLetra(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool xlMinusculaOuDigito(unsigned char c) { return (c >= 'a' && c <= 'z') || xlDigito(c); }

}  // namespace

bool xlDigito(unsigned char c) { return c >= '0' && c <= '9'; }

bool xlHex(unsigned char c) {
  return xlDigito(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

bool xlHexMinusculo(unsigned char c) { return xlDigito(c) || (c >= 'a' && c <= 'f'); }

bool xlImprimivelAscii(unsigned char c) { return c >= 0x21 && c <= 0x7E; }

bool xlAlfanumerico(unsigned char c) { return xlLetra(c) || xlDigito(c); }

bool xlTodos(const std::string& texto, std::size_t minimo, std::size_t maximo,
             const std::function<bool(unsigned char)>& teste) {
  if (texto.size() > maximo || texto.size() < minimo) return false;
  for (char c : texto) {
    if (!teste(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

bool xlDigitosEm(const std::string& texto, std::size_t inicio, std::size_t quantidade) {
  // Written as a subtraction because inicio + quantidade could wrap around; the first test keeps
  // size() - inicio from going below zero. With 10 bytes, inicio 8 and quantidade 3, 3 > 2
  // refuses.
  if (inicio > texto.size() || quantidade > texto.size() - inicio) return false;
  for (std::size_t i = inicio; i < inicio + quantidade; ++i) {
    if (!xlDigito(static_cast<unsigned char>(texto[i]))) return false;
  }
  return true;
}

// The upper bound is 2^32 - 1, so an accepted id fits an unsigned 32-bit integer; zero and
// negatives are refused.
bool xlIdNumericoValido(std::int64_t id) { return id >= 1 && id <= 4294967295LL; }

bool xlIdSistemaValido(const std::string& texto) {
  if (texto.size() < 2 || texto.size() > 20) return false;
  const unsigned char primeiro = static_cast<unsigned char>(texto[0]);
  if (primeiro < 'a' || primeiro > 'z') return false;
  return xlTodos(texto, 2, 20, xlMinusculaOuDigito);
}

bool xlCodigoClienteValido(const std::string& texto) {
  return xlTodos(texto, 1, 30, [](unsigned char c) { return xlAlfanumerico(c) || c == '-'; });
}

bool xlHex64Valido(const std::string& texto) { return xlTodos(texto, 64, 64, xlHex); }

bool xlSha256Valido(const std::string& texto) { return xlTodos(texto, 64, 64, xlHexMinusculo); }

bool xlSenhaZipValida(const std::string& texto) {
  return xlTodos(texto, 8, 128, xlImprimivelAscii);
}

bool xlCodigoErroValido(const std::string& texto) { return xlTodos(texto, 1, 40, xlAlfanumerico); }

bool xlCorValida(const std::string& texto) {
  // The size test must come first: substr(1) throws on an empty text.
  return texto.size() == 7 && texto[0] == '#' && xlTodos(texto.substr(1), 6, 6, xlHex);
}

bool xlDominioValido(const std::string& texto) {
  if (!xlTodos(texto, 1, 253,
               [](unsigned char c) { return xlAlfanumerico(c) || c == '.' || c == '-'; }))
    return false;
  if (texto.front() == '.' || texto.front() == '-' || texto.back() == '.') return false;
  return texto.find("..") == std::string::npos;
}

bool xlHostBancoValido(const std::string& texto) { return xlDominioValido(texto); }

bool xlNomeProcessoValido(const std::string& texto) {
  // A stem of 1 to 64 bytes plus the 4 of the extension. This also keeps size() - 4 from wrapping
  // and guarantees that the stem has a first byte.
  if (texto.size() < 5 || texto.size() > 68) return false;
  const std::string extensao = texto.substr(texto.size() - 4);
  // Just these two spellings pass; a mixed one such as ".Exe" is refused.
  if (extensao != ".exe" && extensao != ".EXE") return false;
  const std::string tronco = texto.substr(0, texto.size() - 4);
  if (tronco[0] == '.' || tronco[0] == ' ') return false;
  return xlTodos(tronco, 1, 64, [](unsigned char c) {
    return xlAlfanumerico(c) || c == ' ' || c == '.' || c == '_' || c == '-';
  });
}

bool xlUsuarioBancoValido(const std::string& texto) {
  return xlTodos(texto, 1, 64, [](unsigned char c) {
    return xlAlfanumerico(c) || c == '_' || c == '.' || c == '@' || c == '-';
  });
}

bool xlNomeBancoValido(const std::string& texto) {
  if (!xlTodos(texto, 1, 64, [](unsigned char c) {
        return xlAlfanumerico(c) || c == '$' || c == '_' || c == '-';
      }))
    return false;
  return texto[0] != '-';
}

bool xlSenhaBancoValida(const std::string& texto) {
  return xlTodos(texto, 0, 128, xlImprimivelAscii);
}

bool xlPortaValida(const std::string& texto) {
  // The first-digit test refuses both "0" and "080", which is why no lower bound is checked below.
  // Five digits at most keep valor within 99999, which fits a 32-bit long.
  if (!xlTodos(texto, 1, 5, xlDigito) || texto[0] == '0') return false;
  long valor = 0;
  for (char c : texto) valor = valor * 10 + (c - '0');
  return valor <= 65535;
}

bool xlUrlServidorValida(const std::string& texto) {
  const std::string esquema = "https://";
  // With <= the bare scheme, with no host after it, is refused as well.
  if (texto.size() <= esquema.size() || texto.compare(0, esquema.size(), esquema) != 0)
    return false;
  const std::string resto = texto.substr(esquema.size());
  // The first colon splits host and port: "a.b:443" gives "a.b" and "443". A path or a second
  // colon fails the character tests of either half, and "a.b:" fails on its empty port.
  const std::size_t doisPontos = resto.find(':');
  if (doisPontos == std::string::npos) return xlDominioValido(resto);
  return xlPortaValida(resto.substr(doisPontos + 1)) &&
         xlDominioValido(resto.substr(0, doisPontos));
}

bool xlCaminhoTusValido(const std::string& texto) {
  const std::string prefixo = "/arquivos/";
  // The prefix takes 10 bytes, so a minimum of 11 demands at least one byte after it.
  if (texto.size() < 11 || texto.size() > 512) return false;
  if (texto.compare(0, prefixo.size(), prefixo) != 0) return false;
  if (texto.find("..") != std::string::npos || texto.find("//") != std::string::npos) return false;
  return xlTodos(texto, 11, 512, [](unsigned char c) {
    return xlAlfanumerico(c) || c == '~' || c == '_' || c == '%' || c == '+' || c == '-' ||
           c == '.' || c == '/';
  });
}

}  // namespace vantor
