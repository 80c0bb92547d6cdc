#include "base/Texto.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantor {
namespace {

const std::string kE = "\xC3\xA9";  // "é", two bytes

TEST(Texto, AparaSomenteBrancosTabsCrLf) {
  EXPECT_EQ(xaAparar(" \t\r\n \n"), "");
  EXPECT_EQ(xaAparar("  a b \t"), "a b");
  EXPECT_EQ(xaAparar("\va\n"), "\va");
  EXPECT_EQ(xaAparar(""), "");
}

TEST(Texto, MinusculasApenasAscii) {
  EXPECT_EQ(xaMinusculas("ABC xyz Z@["), "abc xyz z@[");
  EXPECT_EQ(xaMinusculas("\xC3\x89"), "\xC3\x89");  // capital E acute stays
}

TEST(Texto, ComecaETerminaCom) {
  EXPECT_TRUE(xlComecaCom("abc", ""));
  EXPECT_TRUE(xlComecaCom("abc", "ab"));
  EXPECT_FALSE(xlComecaCom("ab", "abc"));
  EXPECT_TRUE(xlTerminaCom("a.zip", ".zip"));
  EXPECT_FALSE(xlTerminaCom("A.ZIP", ".zip"));
  EXPECT_TRUE(xlTerminaCom("x", ""));
  EXPECT_FALSE(xlTerminaCom("p", "zip"));
}

TEST(Texto, ConversaoLargaTolerante) {
  EXPECT_TRUE(xaParaLargo("").empty());
  EXPECT_EQ(xaParaLargo("a\xFF"
                        "b"),
            std::wstring(L"a\uFFFDb"));
  EXPECT_EQ(xaParaLargo("\xC3\xA9\xF0\x9F\x98\x80"), std::wstring(L"\u00E9\U0001F600"));
  // Overlong form, encoded surrogate and a cut sequence are each replaced.
  EXPECT_EQ(xaParaLargo("\xC0\xAF"), std::wstring(L"\uFFFD\uFFFD"));
  EXPECT_EQ(xaParaLargo("\xED\xA0\x80"), std::wstring(L"\uFFFD\uFFFD\uFFFD"));
  EXPECT_EQ(xaParaLargo("x\xE2\x82"), std::wstring(L"x\uFFFD"));

  EXPECT_EQ(xaDeLargo(L"\u00E9\U0001F600"), "\xC3\xA9\xF0\x9F\x98\x80");
  std::wstring invalido;
  invalido.push_back(static_cast<wchar_t>(0xD800));
  invalido.push_back(static_cast<wchar_t>(0x110000));
  EXPECT_EQ(xaDeLargo(invalido), "\xEF\xBF\xBD\xEF\xBF\xBD");
  const std::string misto = "a\xC3\xA7\xE2\x82\xAC\xF0\x90\x8D\x88";
  EXPECT_EQ(xaDeLargo(xaParaLargo(misto)), misto);
}

// Text another program chose, shown on one line of ours: nothing in it can
// move the cursor, clear the screen or start a line; letters stay letters.
TEST(TextoVisivel, ControlesEscapadosLetrasNao) {
  struct Caso {
    std::string texto;
    std::size_t limite;
    std::string esperado;
  };
  for (const Caso& caso : std::vector<Caso>{
           {"versão 1.2.2 instalada", 100, "versão 1.2.2 instalada"},
           {"a\x1b[2K\x1b[1Ab", 100, "a\\x1b[2K\\x1b[1Ab"},
           {"linha\nlinha\r\tfim\x7f", 100, "linha\\x0alinha\\x0d\\x09fim\\x7f"},
           {"C1 \xc2\x9b" "2J e U+2028 \xe2\x80\xa8", 100, "C1 \\xc2\\x9b2J e U+2028 \\xe2\\x80\\xa8"},
           {"inválido \xff\xc3", 100, "inválido \\xff\\xc3"},
           {"barra \\x1b", 100, "barra \\\\x1b"},
           {std::string(10, ' '), 4, "    …"},
           {"ab\ncd", 4, "ab…"},
       }) {
    EXPECT_EQ(xaTextoVisivel(caso.texto, caso.limite), caso.esperado) << caso.texto;
  }
}

TEST(CortarUtf8, CortaAntesDeSequenciaIncompleta) {
  struct Caso {
    std::string texto;
    std::size_t limite;
    std::string esperado;
  };
  const std::vector<Caso> casos = {
      {"abc", 3, "abc"},
      {"abcd", 3, "abc"},
      {"", 0, ""},
      {"a", 0, ""},
      // A text within the limit is not examined, even when it is not UTF-8.
      {"a\xFF\x80", 3, "a\xFF\x80"},
      {"ab" + kE, 4, "ab" + kE},
      {"ab" + kE, 3, "ab"},
      {"a\xE2\x82\xAC", 3, "a"},      // euro sign cut after two of its bytes
      {"a\xF0\x9F\x98\x80", 4, "a"},  // four-byte character cut after three
      {"a\xF0\x9F\x98\x80"
       "b",
       5, "a\xF0\x9F\x98\x80"},
      // Only continuation bytes behind the cut point: nothing is left.
      {"\xC3" + std::string(255, '\x80'), 255, ""},
      // A sequence broken before the cut point is not repaired.
      {"a\x80\x80"
       "bc",
       4,
       "a\x80\x80"
       "b"},
  };
  for (const Caso& caso : casos) {
    EXPECT_EQ(xaCortarUtf8(caso.texto, caso.limite), caso.esperado)
        << "texto de " << caso.texto.size() << " bytes, limite " << caso.limite;
  }
}

}  // namespace
}  // namespace vantor
