#include "tela/EntradaPresa.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantor {
namespace {

using T = TipoPresa;

struct Passo {
  TipoPresa tipo;
  std::uint32_t numero;
  bool pressionado;
};

// What is held after each sequence of presses and releases that went
// through, in the order "soltar" lets go of it.
TEST(EntradaPresa, OQueFicaPresoEAOrdemDeSoltar) {
  struct Caso {
    const char* nome;
    std::vector<Passo> passos;
    std::vector<Presa> presas;
  };
  const std::vector<Caso> casos = {
      {"nada", {}, {}},
      {"tecla solta some", {{T::tecla, 38, true}, {T::botao, 1, true}, {T::tecla, 38, false}},
       {{T::botao, 1}}},
      {"teclas, botões e códigos, cada tipo por número",
       {{T::codigo, 42, true},
        {T::botao, 3, true},
        {T::tecla, 0xff, true},
        {T::tecla, 0x61, true},
        {T::botao, 1, true}},
       {{T::tecla, 0x61}, {T::tecla, 0xff}, {T::botao, 1}, {T::botao, 3}, {T::codigo, 42}}},
      {"o mesmo número em tipos diferentes",
       {{T::tecla, 1, true}, {T::botao, 1, true}, {T::codigo, 1, true}, {T::tecla, 1, false}},
       {{T::botao, 1}, {T::codigo, 1}}},
      {"duas pressões, uma soltura", {{T::tecla, 9, true}, {T::tecla, 9, true}, {T::tecla, 9, false}},
       {}},
      {"soltar o que não estava preso", {{T::botao, 2, false}, {T::codigo, 5, true}},
       {{T::codigo, 5}}},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    EntradaPresa<int> presas;
    for (const Passo& p : caso.passos) presas.xRegistrar(p.tipo, p.numero, p.pressionado);
    EXPECT_EQ(presas.xoPresas(), caso.presas);
    for (const Presa& p : caso.presas) EXPECT_TRUE(presas.xlPresa(p.tipo, p.numero));
  }
}

// A typed character's record comes back once, on its release; letting go
// of everything forgets the records, and the keys only with xEsquecer.
TEST(EntradaPresa, CaracteresDigitados) {
  EntradaPresa<std::string> presas;
  EXPECT_FALSE(presas.xoSoltouCaractere(U'a').has_value());
  presas.xDigitou(U'a', "shift+a");
  presas.xDigitou(U'ç', "ç");
  presas.xDigitou(U'a', "a");  // pressed again: the newer record
  presas.xRegistrar(T::tecla, 0x61, true);
  EXPECT_EQ(presas.xoSoltouCaractere(U'a'), "a");
  EXPECT_FALSE(presas.xoSoltouCaractere(U'a').has_value());

  presas.xEsquecerDigitados();
  EXPECT_FALSE(presas.xoSoltouCaractere(U'ç').has_value());
  EXPECT_TRUE(presas.xlPresa(T::tecla, 0x61));

  presas.xDigitou(U'b', "b");
  presas.xEsquecer();
  EXPECT_TRUE(presas.xoPresas().empty());
  EXPECT_FALSE(presas.xoSoltouCaractere(U'b').has_value());
}

}  // namespace
}  // namespace vantor
