/*
 * Converts the texts and byte pieces of a remote-screen session to plain structs and back. An
 * incoming text goes through one bounded JSON parse, then an exact member check, then value checks
 * that write into the result as they pass. Encoded frames are cut into pieces by one function and
 * rebuilt by MontadorQuadros, whose buffer is the only changing state kept between calls. Pieces
 * carry no index, so a stream has to deliver them in order and without gaps.
 */
#include "tela/TelaRemota.h"

#include "base/Validacao.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <utility>

namespace vantor {

namespace {

using json = nlohmann::json;

constexpr std::size_t kTextoMaximo = 256;

// Strict parse of a whole text (nothing after the value, no exception).
bool xlLerJson(const std::string& texto, json& valor) {
  // The limit counts bytes, not characters, and comes before the parse, so it also bounds nesting
  // depth and parsing work.
  if (texto.empty() || texto.size() > kTextoMaximo) return false;
  valor = json::parse(texto, nullptr, false);
  return !valor.is_discarded();
}

// The member's value, or null when it is missing (which every check refuses).
const json& xoCampo(const json& objeto, const char* nome) {
  // Static because a reference to it is returned. Otherwise the reference points into `objeto` and
  // lives no longer than that object.
  static const json nulo;
  const auto it = objeto.find(nome);
  return it == objeto.end() ? nulo : *it;
}

// Exactly the members `campos` plus the "t" that the caller already checked.
bool xlSoCampos(const json& objeto, std::initializer_list<const char*> campos) {
  // Equal size plus presence of each name rules out extras: {"t","x","y"} has 3 members for 2
  // names, and a fourth is refused. The names in `campos` must be distinct for this to hold.
  if (objeto.size() != campos.size() + 1) return false;
  for (const char* campo : campos) {
    if (!objeto.contains(campo)) return false;
  }
  return true;
}

// A JSON integer (signed or unsigned) in minimo..maximo. Floating-point
// numbers, also 640.0, strings and booleans are refused. An unsigned value
// too large for a signed 64-bit number is refused, never wrapped.
bool xlInteiroFaixa(const json& valor, int64_t minimo, int64_t maximo, int64_t& saida) {
  int64_t n;
  // Tested first because is_number_integer() is also true for unsigned values. The parser stores
  // non-negative integers as unsigned, so the branch below serves the negative ones.
  if (valor.is_number_unsigned()) {
    const uint64_t u = valor.get<uint64_t>();
    if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return false;
    n = static_cast<int64_t>(u);
  } else if (valor.is_number_integer()) {
    n = valor.get<int64_t>();
  } else {
    return false;
  }
  if (n < minimo || n > maximo) return false;
  saida = n;
  return true;
}

// The int64_t `n` selects the overload above. The narrowing loses nothing as long as the bounds
// fit in an int, as they do in every call here.
bool xlInteiroFaixa(const json& valor, int64_t minimo, int64_t maximo, int& saida) {
  int64_t n;
  if (!xlInteiroFaixa(valor, minimo, maximo, n)) return false;
  saida = static_cast<int>(n);
  return true;
}

// A finite number strictly between -0.01 and 1.01, clamped to 0..1.
bool xlCoordenada(const json& valor, double& saida) {
  if (!valor.is_number()) return false;
  const double d = valor.get<double>();
  // Small overshoot is tolerated and clamped: -0.005 becomes 0 and 1.004 becomes 1, while 1.01
  // itself is refused.
  if (!std::isfinite(d) || !(d > -0.01) || !(d < 1.01)) return false;
  saida = std::clamp(d, 0.0, 1.0);
  return true;
}

bool xlBooleano(const json& valor, bool& saida) {
  if (!valor.is_boolean()) return false;
  saida = valor.get<bool>();
  return true;
}

bool xlTexto(const json& valor, unsigned limite, std::u16string& saida) {
  if (!valor.is_string()) return false;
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

// Reads the action first, because it decides both the allowed members and the coordinate count:
// "l" takes neither figure nor points, "p" takes 1 to 16 points (2 to 32 numbers), "s" and "r"
// exactly two points, "x" one point and a text.
bool xlDesenho(const json& o, ComandoEntrada& c) {
  const auto a = o.find("a");
  if (a == o.end() || !a->is_string()) return false;
  const std::string& acao = a->get_ref<const std::string&>();
  c.tipo = kEntradaDesenho;
  if (acao == "l") {
    c.acao = 'l';
    return xlSoCampos(o, {"a"});
  }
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

void xEscreverU32(std::vector<uint8_t>& saida, uint32_t v) {
  // Shifting fixes the byte order whatever the host's: 0x01020304 is written as 04 03 02 01.
  for (int i = 0; i < 4; ++i) saida.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint32_t xnLerU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

bool xlTextoSemControle(const std::string& utf8, std::u16string& saida, unsigned limite) {
  saida.clear();
  std::vector<std::uint32_t> pontos;
  if (!xlPontosUtf8(utf8, pontos)) return false;
  for (const std::uint32_t cp : pontos) {
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return false;  // C0, DEL, C1
    if (cp >= 0x10000) {
      // Surrogate pair: U+1F600 leaves 0xF600, whose upper bits 0x3D give 0xD83D and lower ten
      // bits 0x200 give 0xDE00.
      const std::uint32_t v = cp - 0x10000;
      saida.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
      saida.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
    } else {
      saida.push_back(static_cast<char16_t>(cp));
    }
    // Counts UTF-16 units, so a character outside the basic plane costs two: a limit of 8 admits
    // four of them. On refusal `saida` keeps what was converted so far.
    if (saida.size() > limite) return false;
  }
  return !saida.empty();
}

bool xlInterpretarEntrada(const std::string& texto, ComandoEntrada& comando) {
  // Clears what an earlier command left in a reused struct, so fields of another kind never
  // linger.
  comando = ComandoEntrada{};
  json o;
  if (!xlLerJson(texto, o) || !o.is_object()) return false;
  const auto t = o.find("t");
  if (t == o.end() || !t->is_string()) return false;
  const std::string& tipo = t->get_ref<const std::string&>();
  ComandoEntrada& c = comando;

  if (tipo == "m") {
    c.tipo = kEntradaMover;
    return xlSoCampos(o, {"x", "y"}) && xlCoordenada(xoCampo(o, "x"), c.x) && xlCoordenada(xoCampo(o, "y"), c.y);
  }
  if (tipo == "b") {
    c.tipo = kEntradaBotao;
    return xlSoCampos(o, {"b", "d", "x", "y"}) && xlBooleano(xoCampo(o, "d"), c.pressionado) &&
           xlInteiroFaixa(xoCampo(o, "b"), 0, 2, c.botao) && xlCoordenada(xoCampo(o, "x"), c.x) &&
           xlCoordenada(xoCampo(o, "y"), c.y);
  }
  if (tipo == "w") {
    c.tipo = kEntradaRoda;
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

std::vector<std::vector<uint8_t>> xoPedacosQuadro(const uint8_t* dados, unsigned tamanho, bool chave,
                                                 unsigned pts, unsigned maxCarga) {
  std::vector<std::vector<uint8_t>> pedacos;
  if (maxCarga == 0 || (dados == nullptr && tamanho != 0)) return pedacos;
  unsigned deslocamento = 0;
  // Runs at least once, which is how an empty frame still gets its final piece. Ten bytes with
  // maxCarga 4 give payloads of 4, 4 and 2; eight bytes give 4 and 4, with no empty piece after
  // them. The offset never passes `tamanho`, so the subtraction cannot wrap, and a nonzero
  // maxCarga guarantees progress.
  for (;;) {
    const unsigned carga = std::min(maxCarga, tamanho - deslocamento);
    const bool ultimo = deslocamento + carga == tamanho;
    std::vector<uint8_t> peca;
    peca.reserve(kCabecalhoPedaco + carga);
    peca.push_back(static_cast<uint8_t>((chave ? 1 : 0) | (ultimo ? 2 : 0)));
    xEscreverU32(peca, pts);
    if (carga > 0) peca.insert(peca.end(), dados + deslocamento, dados + deslocamento + carga);
    pedacos.push_back(std::move(peca));
    deslocamento += carga;
    if (ultimo) break;
  }
  return pedacos;
}

bool MontadorQuadros::xlAdicionar(const uint8_t* peca, unsigned tamanho, QuadroMontado& quadro) {
  // The minimum length has to be tested before the subtractions, which are unsigned and would wrap
  // for a shorter piece.
  if (peca == nullptr || tamanho < kCabecalhoPedaco || tamanho - kCabecalhoPedaco > kCargaMaximaPedaco ||
      montagem.size() + (tamanho - kCabecalhoPedaco) > kTamanhoMaximoQuadro) {
    montagem.clear();
    return false;
  }
  montagem.insert(montagem.end(), peca + kCabecalhoPedaco, peca + tamanho);
  // False here means only that more pieces are needed; the caller gets the same answer for a
  // dropped frame. Key flag and timestamp are taken from the last piece, those of earlier pieces
  // being ignored.
  if ((peca[0] & 2) == 0) return false;
  quadro.chave = (peca[0] & 1) != 0;
  quadro.pts = xnLerU32(peca + 1);
  // The finished frame moves out; its old storage comes back for the next one.
  std::swap(montagem, quadro.bytes);
  // After the swap the buffer holds whatever the caller's `quadro` had, typically the previous
  // frame. Left in place, those bytes would be prefixed to the next one.
  montagem.clear();
  return !quadro.bytes.empty();
}

std::string xaMsgCamera(bool ativa, int largura, int altura) {
  json o = {{"t", "camera"}, {"ativa", ativa}};
  if (ativa) {
    o["w"] = largura;
    o["h"] = altura;
  }
  return o.dump();
}

std::string xaMsgPedirChaveCamera() {
  return json{{"t", "chave"}}.dump();
}

bool xlInterpretarControleCamera(const std::string& texto, ControleCamera& controle) {
  controle = ControleCamera{};
  json o;
  if (!xlLerJson(texto, o) || !o.is_object()) return false;
  const auto t = o.find("t");
  if (t == o.end() || !t->is_string()) return false;
  const std::string& tipo = t->get_ref<const std::string&>();
  if (tipo == "chave") {
    controle.pedirChave = true;
    // Only "t" may be present, so a key-frame request with any other member is refused.
    return o.size() == 1;
  }
  if (tipo != "camera") return false;
  const auto ativa = o.find("ativa");
  if (ativa == o.end() || !xlBooleano(*ativa, controle.ativa)) return false;
  // The on/off value decides the member set: sizes are required when on, and a text that turns the
  // camera off but still carries them is refused.
  if (!controle.ativa) return xlSoCampos(o, {"ativa"});
  return xlSoCampos(o, {"ativa", "w", "h"}) && xlInteiroFaixa(xoCampo(o, "w"), 16, 1920, controle.largura) &&
         xlInteiroFaixa(xoCampo(o, "h"), 16, 1080, controle.altura);
}

}  // namespace vantor
