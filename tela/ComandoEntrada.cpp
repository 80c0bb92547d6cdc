/*
 * Parses one JSON command text into a ComandoEntrada, refusing whatever has a wrong type or an
 * out-of-range value. xlInterpretarEntrada resets the output, has the text read into a JSON object
 * and a type, then picks a branch by that type; drawing commands go on to xlDesenho, which picks
 * again by action. Each branch sets the kind first and fills fields through short checks that stop
 * at the first failure. Text fields go through xlTextoSemControle, which also counts their length
 * in UTF-16 units.
 */
#include "tela/ComandoEntrada.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base/Validacao.h"
#include "midia/TextoComando.h"

namespace vantor {

namespace {

using json = nlohmann::json;

// A finite number strictly between -0.01 and 1.01, clamped to 0..1.
bool xlCoordenada(const json& valor, double& saida) {
  if (!valor.is_number()) return false;
  const double d = valor.get<double>();
  // The small margin absorbs rounding at the edges: -0.005 is accepted and becomes 0, while 1.01
  // is refused.
  if (!std::isfinite(d) || !(d > -0.01) || !(d < 1.01)) return false;
  saida = std::clamp(d, 0.0, 1.0);
  return true;
}

bool xlTexto(const json& valor, unsigned limite, std::u16string& saida) {
  if (!valor.is_string()) return false;
  // get_ref throws on another JSON type, so the is_string test has to come first.
  return xlTextoSemControle(valor.get_ref<const std::string&>(), saida, limite);
}

// "p": an array of minimo..maximo integers, an even count, each 0..10000.
bool xlPontos(const json& valor, std::size_t minimo, std::size_t maximo, std::vector<int>& saida) {
  if (!valor.is_array()) return false;
  const std::size_t n = valor.size();
  if (n < minimo || n > maximo || n % 2 != 0) return false;
  saida.clear();
  for (const json& item : valor) {
    int v;
    if (!xlInteiroFaixa(item, 0, 10000, v)) return false;
    saida.push_back(v);
  }
  return true;
}

bool xlDesenho(const json& o, ComandoEntrada& c) {
  const auto a = o.find("a");
  if (a == o.end() || !a->is_string()) return false;
  const std::string& acao = a->get_ref<const std::string&>();
  c.tipo = kEntradaDesenho;
  if (acao == "l") {
    c.acao = 'l';
    return xlSoCampos(o, {"a"});
  }
  // Limits count integers, not points: "p" takes 1 to 16 x, y pairs, "s" and "r" exactly two
  // pairs, "x" exactly one.
  std::size_t minimo, maximo;
  if (acao == "p") {
    minimo = 2, maximo = 32;
  } else if (acao == "s" || acao == "r") {
    minimo = maximo = 4;
  } else if (acao == "x") {
    minimo = maximo = 2;
  } else {
    return false;
  }
  // The comparisons above leave only one-letter actions here, so the first character is the whole
  // action.
  c.acao = acao[0];
  if (c.acao == 'x') {
    if (!xlSoCampos(o, {"a", "i", "c", "p", "s"})) return false;
  } else if (!xlSoCampos(o, {"a", "i", "c", "p"})) {
    return false;
  }
  if (!xlInteiroFaixa(xoCampo(o, "i"), 1, 65535, c.id)) return false;
  if (!xlInteiroFaixa(xoCampo(o, "c"), 0, 5, c.cor)) return false;
  if (!xlPontos(xoCampo(o, "p"), minimo, maximo, c.pontos)) return false;
  if (c.acao == 'x' && !xlTexto(xoCampo(o, "s"), 40, c.textoDesenho)) return false;
  return true;
}

}  // namespace

bool xlTextoSemControle(const std::string& utf8, std::u16string& saida, unsigned limite) {
  saida.clear();
  std::vector<std::uint32_t> pontos;
  if (!xlPontosUtf8(utf8, pontos)) return false;
  for (const std::uint32_t cp : pontos) {
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return false;  // C0, DEL, C1
    // Code points above the 16-bit range become a surrogate pair: U+1F600 leaves 0xF600, giving
    // 0xD83D and 0xDE00. Such a character uses two units of the limit.
    if (cp >= 0x10000) {
      const std::uint32_t v = cp - 0x10000;
      saida.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
      saida.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
    } else {
      saida.push_back(static_cast<char16_t>(cp));
    }
    if (saida.size() > limite) return false;
  }
  return !saida.empty();
}

bool xlInterpretarEntrada(const std::string& texto, ComandoEntrada& comando) {
  // A refused text may leave the kind at 0, which is also kEntradaMover, so only the return value
  // tells whether there is a command.
  comando = ComandoEntrada{};
  json o;
  std::string tipo;
  if (!xlLerTextoComando(texto, o, tipo)) return false;
  ComandoEntrada& c = comando;

  if (tipo == "m") {
    c.tipo = kEntradaMover;
    return xlSoCampos(o, {"x", "y"}) && xlCoordenada(xoCampo(o, "x"), c.x) &&
           xlCoordenada(xoCampo(o, "y"), c.y);
  }
  if (tipo == "b") {
    c.tipo = kEntradaBotao;
    return xlSoCampos(o, {"b", "d", "x", "y"}) && xlBooleano(xoCampo(o, "d"), c.pressionado) &&
           xlInteiroFaixa(xoCampo(o, "b"), 0, 2, c.botao) && xlCoordenada(xoCampo(o, "x"), c.x) &&
           xlCoordenada(xoCampo(o, "y"), c.y);
  }
  if (tipo == "w") {
    c.tipo = kEntradaRoda;
    // Zero lies inside the accepted range, so it is refused separately, once dy has been filled.
    return xlSoCampos(o, {"dy"}) && xlInteiroFaixa(xoCampo(o, "dy"), -10, 10, c.dy) && c.dy != 0;
  }
  if (tipo == "k") {
    c.tipo = kEntradaTecla;
    return xlSoCampos(o, {"c", "d"}) && xlBooleano(xoCampo(o, "d"), c.pressionado) &&
           xlInteiroFaixa(xoCampo(o, "c"), 8, 254, c.tecla);
  }
  if (tipo == "u") {
    c.tipo = kEntradaTexto;
    return xlSoCampos(o, {"s"}) && xlTexto(xoCampo(o, "s"), 8, c.texto);
  }
  if (tipo == "soltar") {
    c.tipo = kEntradaSoltar;
    return xlSoCampos(o, {});
  }
  if (tipo == "chave") {
    c.tipo = kEntradaChave;
    return xlSoCampos(o, {});
  }
  if (tipo == "monitor") {
    c.tipo = kEntradaMonitor;
    return xlSoCampos(o, {"i"}) && xlInteiroFaixa(xoCampo(o, "i"), -1, 15, c.monitor);
  }
  if (tipo == "d") return xlDesenho(o, c);
  return false;
}

}  // namespace vantor
