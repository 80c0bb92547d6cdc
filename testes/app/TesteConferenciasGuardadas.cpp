#include "app/partes/ConferenciasGuardadas.h"

#include <gtest/gtest.h>

namespace vantor {
namespace {

ResultadoAcaoContratante xoResultado(bool ok, const std::string& resumo, const std::string& titulo,
                                     bool guardar) {
  ResultadoAcaoContratante r = xoResultadoAcao(ok, resumo, "");
  r.tituloRelatorio = titulo;
  r.guardar = guardar;
  return r;
}

std::vector<std::string> xoTitulos(const ConferenciasGuardadas& c, std::int64_t chamadoId) {
  std::vector<std::string> titulos;
  for (const auto& [titulo, r] : c.xoPendentes(chamadoId)) titulos.push_back(titulo);
  return titulos;
}

TEST(ConferenciasGuardadas, UmaEntradaPorTituloNaOrdemEmQueApareceu) {
  ConferenciasGuardadas c;
  // A button's result without a title is not kept; an opening action's
  // result without one is kept under the action's id.
  EXPECT_FALSE(c.xlGuardar(xoResultado(true, "sem título", "", true), ""));
  EXPECT_TRUE(c.xlVazia());
  EXPECT_TRUE(c.xlGuardar(xoResultado(true, "servidor ok", "Servidor", true), ""));
  EXPECT_TRUE(
      c.xlGuardar(xoResultado(true, "madrugada ok", "", false), "conferirMadrugadaAoAbrir"));
  EXPECT_EQ(c.xaLinha(), "servidor ok\nmadrugada ok");
  EXPECT_TRUE(c.xlTodasOk());

  // The same check again replaces the first in its place; one failure makes
  // the line a failure.
  EXPECT_TRUE(c.xlGuardar(xoResultado(false, "servidor parado", "Servidor", true), "x"));
  EXPECT_EQ(c.xaLinha(), "servidor parado\nmadrugada ok");
  EXPECT_FALSE(c.xlTodasOk());
}

TEST(ConferenciasGuardadas, CadaRelatorioVaiUmaVezACadaChamado) {
  ConferenciasGuardadas c;
  c.xlGuardar(xoResultado(true, "a", "A", true), "");
  c.xlGuardar(xoResultado(true, "b", "B", false), "");  // shown, never sent
  c.xlGuardar(xoResultado(true, "c", "C", true), "");
  EXPECT_EQ(xoTitulos(c, 10), (std::vector<std::string>{"A", "C"}));
  c.xMarcarEnviada("A", 10);
  c.xMarcarEnviada("C", 10);
  EXPECT_TRUE(xoTitulos(c, 10).empty());
  // Another call gets them all again; keeping one again makes it due again.
  EXPECT_EQ(xoTitulos(c, 11), (std::vector<std::string>{"A", "C"}));
  c.xlGuardar(xoResultado(false, "c2", "C", true), "");
  EXPECT_EQ(xoTitulos(c, 10), (std::vector<std::string>{"C"}));
}

}  // namespace
}  // namespace vantor
