/*
 * Parses JSON text under fixed limits and checks single values taken from it. xlLerJson refuses
 * deep nesting and NUL bytes before the parser builds anything. Callers can then check an object's
 * keys with xlCamposExatos, fetch members with xoCampo and pass them to the typed checks, which
 * report a wrong type or range by returning false.
 */
#include "base/LeitorJson.h"

#include <limits>

#include "base/Validacao.h"

namespace vantor {

using nlohmann::json;

// One pass with a counter and no recursion, so the depth of the input costs no stack here.
// Brackets are not matched by kind; wrong syntax is left to the parser.
bool xlProfundidadeJsonAceita(const std::string& texto) {
  int profundidade = 0;
  bool emTexto = false;
  for (std::size_t i = 0; i < texto.size(); ++i) {
    const char c = texto[i];
    if (emTexto) {
      // In the text "a\"[" the backslash skips the inner quote, so the bracket still counts as
      // string content.
      if (c == '\\')
        ++i;  // the escaped byte never ends the string
      else if (c == '"')
        emTexto = false;
      continue;
    }
    if (c == '"') {
      emTexto = true;
    } else if (c == '[' || c == '{') {
      // With the limit at 32, the 32nd open bracket passes and the 33rd ends the scan.
      if (++profundidade > kProfundidadeMaximaJson) return false;
    } else if ((c == ']' || c == '}') && profundidade > 0) {
      --profundidade;
    }
  }
  return true;
}

bool xlLerJson(const std::string& texto, json& valor, std::string& erro) {
  if (!xlProfundidadeJsonAceita(texto)) {
    erro = kErroJsonAninhado;
    return false;
  }
  // The parser takes a NUL byte for the end of the input and would accept
  // whatever follows it; JSON has no place for a raw NUL anywhere.
  if (texto.find('\0') != std::string::npos) {
    erro = "JSON inválido";
    return false;
  }
  // With exceptions off, a syntax error yields a discarded value. It replaces what `valor` held,
  // while the two refusals above leave `valor` untouched.
  valor = json::parse(texto, nullptr, /*allow_exceptions=*/false, /*ignore_comments=*/false);
  if (valor.is_discarded()) {
    erro = "JSON inválido";
    return false;
  }
  return true;
}

bool xlLerJson(const std::string& texto, json& valor) {
  std::string erro;
  return xlLerJson(texto, valor, erro);
}

const json& xoCampo(const json& objeto, const char* nome) {
  // Static, so that a reference to it stays valid after the return. A member that is found is
  // returned as a reference into `objeto`, which must outlive its use.
  static const json nulo;
  if (!objeto.is_object()) return nulo;
  const auto it = objeto.find(nome);
  return it == objeto.end() ? nulo : *it;
}

bool xlCamposExatos(const json& objeto, const std::set<std::string>& chaves,
                    const std::string& chaveLivre, std::string& erro) {
  if (!objeto.is_object()) {
    erro = "não é um objeto JSON válido";
    return false;
  }
  // Objects keep their keys in byte order, so the first surplus key and the
  // smallest missing key are found in that order.
  for (const auto& item : objeto.items()) {
    // The free key is skipped only in this loop: if it is also in `chaves`, the loop below still
    // requires it.
    if (item.key() == chaveLivre) continue;
    if (chaves.count(item.key()) == 0) {
      erro = "campo não permitido";
      return false;
    }
  }
  for (const std::string& chave : chaves) {
    if (!objeto.contains(chave)) {
      erro = "campo obrigatório ausente: " + chave;
      return false;
    }
  }
  return true;
}

bool xlCamposExatos(const json& objeto, const std::set<std::string>& chaves, std::string& erro) {
  return xlCamposExatos(objeto, chaves, "tipo", erro);
}

bool xlInteiroFaixa(const json& valor, std::int64_t minimo, std::int64_t maximo,
                    std::int64_t& saida) {
  std::int64_t n = 0;
  // Must come first, because is_number_integer is true for unsigned numbers too. For example
  // 9223372036854775808, one above the signed maximum, is refused here before the cast could turn
  // it negative.
  if (valor.is_number_unsigned()) {
    const auto u = valor.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return false;
    n = static_cast<std::int64_t>(u);
  } else if (valor.is_number_integer()) {
    n = valor.get<std::int64_t>();
  } else {
    return false;
  }
  if (n < minimo || n > maximo) return false;
  saida = n;
  return true;
}

bool xlInteiroFaixa(const json& valor, int minimo, int maximo, int& saida) {
  std::int64_t n = 0;
  if (!xlInteiroFaixa(valor, std::int64_t{minimo}, std::int64_t{maximo}, n)) return false;
  // The range check was made with int bounds, so this narrowing loses nothing.
  saida = static_cast<int>(n);
  return true;
}

bool xlInteiroPositivo(const json& valor, std::int64_t& saida) {
  return xlInteiroFaixa(valor, std::int64_t{1}, std::int64_t{4294967295}, saida);
}

bool xlInteiroAte(const json& valor, std::int64_t maximo, std::int64_t& saida) {
  return xlInteiroFaixa(valor, std::int64_t{0}, maximo, saida);
}

bool xlTextoAscii(const json& valor, std::size_t minimo, std::size_t maximo, bool quebras,
                  std::string& saida) {
  if (!valor.is_string()) return false;
  const auto& texto = valor.get_ref<const std::string&>();
  // The limits count bytes. Beyond ASCII no character passes: "é" in UTF-8 fails at its first
  // byte, 0xC3.
  if (texto.size() < minimo || texto.size() > maximo) return false;
  for (char c : texto) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b <= 0x7E) continue;
    if (quebras && (b == '\t' || b == '\n' || b == '\r')) continue;
    return false;
  }
  saida = texto;
  return true;
}

bool xlTextoCampo(const json& valor, unsigned maximo, std::string& saida) {
  if (!valor.is_string()) return false;
  saida = valor.get<std::string>();
  return xlTextoExibivelValido(saida, maximo);
}

bool xlBooleano(const json& valor, bool& saida) {
  // Only true and false pass; 0, 1 and the string "true" are refused.
  if (!valor.is_boolean()) return false;
  saida = valor.get<bool>();
  return true;
}

}  // namespace vantor
