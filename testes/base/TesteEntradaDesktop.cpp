/*
 * Checks that desktop entry values survive escaping and unescaping, and that reading keys keeps
 * only those of the main group, still escaped.
 */
#include "base/EntradaDesktop.h"

#include <gtest/gtest.h>

namespace vantor::testes {
namespace {

TEST(EntradaDesktop, ValoresVoltamIguaisDepoisDeEscapados) {
  for (const std::string texto :
       {"", " começa com espaço", "a\\b", "linha\nnova\tcom\rtudo", "fim "}) {
    std::string lido;
    ASSERT_TRUE(xlDesescaparValorDesktop(xaEscaparValorDesktop(texto), lido)) << texto;
    EXPECT_EQ(lido, texto);
  }
  // Unknown escapes are refused, and kept as written for a lenient reader.
  std::string lido;
  // The output is filled even on refusal: `\x` stays as written while the valid `\s` after it
  // still becomes a space.
  EXPECT_FALSE(xlDesescaparValorDesktop("a\\x\\sb", lido));
  EXPECT_EQ(lido, "a\\x b");
  EXPECT_FALSE(xlDesescaparValorDesktop("a\\", lido));
  EXPECT_EQ(lido, "a\\");
}

TEST(EntradaDesktop, SoAsChavesDoGrupoPrincipal) {
  bool temGrupo = true;
  EXPECT_TRUE(xoChavesEntradaDesktop("Exec=/x\n", temGrupo).empty());
  EXPECT_FALSE(temGrupo);
  // Spaces around '=' and the carriage return go, but the value's trailing space stays. A repeated
  // main group adds its keys to the first one's.
  const auto chaves = xoChavesEntradaDesktop(
      "# comentário\n[Desktop Entry]\r\nName = Suporte \r\nsem igual\nExec=\\s/x %%\n"
      "[Desktop Action Nova]\nExec=/outro\n[Desktop Entry]\nHidden=true",
      temGrupo);
  EXPECT_TRUE(temGrupo);
  const std::vector<std::pair<std::string, std::string>> esperadas = {
      {"Name", "Suporte "}, {"Exec", "\\s/x %%"}, {"Hidden", "true"}};
  EXPECT_EQ(chaves, esperadas);
}

}  // namespace
}  // namespace vantor::testes
