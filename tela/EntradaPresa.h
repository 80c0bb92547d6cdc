#pragma once

// What an input injector holds pressed for the attendant: keys, buttons and
// the characters being typed, so that "soltar" and the injector's end let go
// of exactly these. Pure: the injector sends a press or a release and records
// here only what went through. Not thread-safe (the injector's lock guards
// it).

#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace vantor {

// The kinds an injector holds, in the order they are let go.
enum class TipoPresa {
  tecla,  // by the injector's key number (an X keycode, a keysym)
  botao,  // a mouse button
  codigo  // a key by its evdev code
};

struct Presa {
  TipoPresa tipo;
  std::uint32_t numero;
  auto operator<=>(const Presa&) const = default;
};

// `Digitado` is the injector's record of what typing one character left
// pressed.
template <typename Digitado>
class EntradaPresa {
 public:
  // A press or a release that went through.
  void xRegistrar(TipoPresa tipo, std::uint32_t numero, bool pressionado) {
    if (pressionado) {
      presas.insert({tipo, numero});
    } else {
      presas.erase({tipo, numero});
    }
  }
  bool xlPresa(TipoPresa tipo, std::uint32_t numero) const {
    return presas.count({tipo, numero}) != 0;
  }
  // Everything held, in the order to let go: keys, buttons, then keys by
  // code, each kind by number.
  std::vector<Presa> xoPresas() const { return {presas.begin(), presas.end()}; }

  // A character was pressed and left `feito` down (replacing an earlier
  // record of the same character).
  void xDigitou(char32_t caractere, Digitado feito) { digitando[caractere] = std::move(feito); }
  // The record of a character being released, taken out; none when the
  // character was not pressed through this injector.
  std::optional<Digitado> xoSoltouCaractere(char32_t caractere) {
    const auto it = digitando.find(caractere);
    if (it == digitando.end()) return std::nullopt;
    Digitado feito = std::move(it->second);
    digitando.erase(it);
    return feito;
  }

  // Forgets the characters being typed (their keys are let go as keys).
  void xEsquecerDigitados() { digitando.clear(); }
  // Forgets everything.
  void xEsquecer() {
    presas.clear();
    digitando.clear();
  }

 private:
  std::set<Presa> presas;
  std::map<char32_t, Digitado> digitando;
};

}  // namespace vantor
