/*
 * Checks two readers of the command line: one recognises a mode that must be the only argument,
 * the other turns the arguments into a list of typed steps plus a summary for the whole line. The
 * first is tried with near misses of the exact text. For the second, a table gives one argument at
 * a time, and a last test mixes several to show that order is kept and how the summary is derived.
 */
#include "app/desktop/Argumentos.h"

#include <gtest/gtest.h>

namespace vantor {
namespace {

using Tipo = PassoArgumento::Tipo;

TEST(Argumentos, ModoSoComUmArgumentoExato) {
  EXPECT_EQ(xaModoServico({"--servico"}), "--servico");
  EXPECT_EQ(xaModoServico({"--desinstalar-servico"}), "--desinstalar-servico");
  // A mode next to another argument gives the empty answer, as do a trailing space and a change of
  // case.
  EXPECT_EQ(xaModoServico({"--bandeja", "--servico"}), "");
  EXPECT_EQ(xaModoServico({"--servico "}), "");
  EXPECT_EQ(xaModoServico({"--SERVICO"}), "");
  EXPECT_EQ(xaModoServico({}), "");
}

struct CasoOpcao {
  const char* argumento;
  Tipo tipo;
  std::int64_t pid;
};

TEST(Argumentos, CadaArgumentoPelaTabela) {
  // The limit is ten digits: 9999999999 is read, though it does not fit in 32 bits, while a sign,
  // a space or a letter makes the argument ignored.
  const CasoOpcao casos[] = {
      {"--bandeja", Tipo::Bandeja, 0},
      {"--bandeja=1", Tipo::Ignorado, 0},
      {"--aguardar-pid=4321", Tipo::AguardarPid, 4321},
      {"--aguardar-pid=0", Tipo::AguardarPid, 0},
      {"--aguardar-pid=9999999999", Tipo::AguardarPid, 9999999999},
      {"--aguardar-pid=12345678901", Tipo::Ignorado, 0},  // 11 digits
      {"--aguardar-pid=", Tipo::Ignorado, 0},
      {"--aguardar-pid=12a", Tipo::Ignorado, 0},
      {"--aguardar-pid=-5", Tipo::Ignorado, 0},
      {"--aguardar-pid=+5", Tipo::Ignorado, 0},
      {"--aguardar-pid= 5", Tipo::Ignorado, 0},
      {"--servico", Tipo::Ignorado, 0},
      {"", Tipo::Ignorado, 0},
  };
  for (const CasoOpcao& caso : casos) {
    const OpcoesCliente opcoes = xoLerOpcoes({caso.argumento});
    // An ignored argument still takes a step, so positions in the list match the arguments.
    ASSERT_EQ(opcoes.passos.size(), 1u) << caso.argumento;
    EXPECT_EQ(opcoes.passos[0].tipo, caso.tipo) << caso.argumento;
    EXPECT_EQ(opcoes.passos[0].pid, caso.pid) << caso.argumento;
    EXPECT_EQ(opcoes.bandeja, caso.tipo == Tipo::Bandeja) << caso.argumento;
  }
}

TEST(Argumentos, VariasOcorrenciasEsperamCadaUmaEFicaAUltima) {
  const OpcoesCliente opcoes =
      xoLerOpcoes({"--aguardar-pid=10", "--x", "--aguardar-pid=20", "--aguardar-pid=1b"});
  ASSERT_EQ(opcoes.passos.size(), 4u);
  EXPECT_EQ(opcoes.passos[0].tipo, Tipo::AguardarPid);
  EXPECT_EQ(opcoes.passos[1].tipo, Tipo::Ignorado);
  EXPECT_EQ(opcoes.passos[2].pid, 20);
  EXPECT_EQ(opcoes.passos[2].digitos, "20");
  EXPECT_EQ(opcoes.passos[3].tipo, Tipo::Ignorado);
  // The malformed "1b" comes last but does not replace the 20 already read.
  EXPECT_EQ(opcoes.pidAguardar, 20);
  EXPECT_FALSE(opcoes.bandeja);
}

}  // namespace
}  // namespace vantor
