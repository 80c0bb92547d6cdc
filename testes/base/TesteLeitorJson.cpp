/*
 * Checks the strict JSON layer, from raw text down to single fields. xlLerJson accepts one whole
 * value and nothing around it but blanks, while xlProfundidadeJsonAceita judges nesting from the
 * text alone, without parsing. The field functions then test a parsed value and hand it out
 * through their last parameter. For the integer functions and xlTextoAscii a refusal leaves that
 * output as it was; xlTextoCampo may already have overwritten it.
 */
#include "base/LeitorJson.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

#include "testes/comum/TextoTeste.h"

namespace vantor {
namespace {

using nlohmann::json;

using testes::xaRepetir;

TEST(LeitorJson, CamposExatos) {
  struct Caso {
    const char* objeto;
    std::string erro;  // "" when accepted
  };
  // The set sorts its keys, so the first missing one is reported alphabetically: {"c":1} names a,
  // though b is written first here. The key tipo is let through without being listed, but only in
  // lower case.
  const std::set<std::string> chaves = {"b", "a", "c"};
  const Caso casos[] = {
      {R"({"a":1,"b":2,"c":3})", ""},
      {R"({"a":1,"b":2,"c":3,"tipo":"x"})", ""},
      {R"({"a":1,"b":2,"c":3,"d":4})", "campo não permitido"},
      {R"({"a":1,"d":4})", "campo não permitido"},  // a surplus key comes before a missing one
      {R"({"c":1})", "campo obrigatório ausente: a"},
      {R"({"a":1,"c":1})", "campo obrigatório ausente: b"},
      {R"({"Tipo":1,"a":1,"b":2,"c":3})", "campo não permitido"},
      {R"([1])", "não é um objeto JSON válido"},
  };
  for (const Caso& c : casos) {
    // The old text must survive a success and be replaced on a refusal.
    std::string erro = "antigo";
    const bool ok = xlCamposExatos(json::parse(c.objeto), chaves, erro);
    EXPECT_EQ(ok, c.erro.empty()) << c.objeto;
    EXPECT_EQ(erro, c.erro.empty() ? "antigo" : c.erro) << c.objeto;
  }
  std::string erro;
  EXPECT_TRUE(xlCamposExatos(json::parse(R"({"tipo":1})"), {}, erro));
  EXPECT_TRUE(xlCamposExatos(json::object(), {}, erro));
}

TEST(LeitorJson, Inteiros) {
  struct Caso {
    const char* valor;
    bool positivo;  // xlInteiroPositivo
    bool ate100;    // xlInteiroAte with maximum 100
  };
  // xlInteiroPositivo takes 1 to 4294967295, xlInteiroAte takes 0 up to its maximum. The type
  // counts as well as the value, so 1.0 and 1e3 are refused although they are whole.
  // 18446744073709551615 fits only an unsigned type and would turn into -1 if simply cast to
  // int64.
  const Caso casos[] = {
      {"1", true, true},
      {"100", true, true},
      {"101", true, false},
      {"0", false, true},
      {"-1", false, false},
      {"4294967295", true, false},
      {"4294967296", false, false},
      {"1.0", false, false},
      {"5.0", false, false},
      {"1e3", false, false},
      {"true", false, false},
      {"null", false, false},
      {"\"1\"", false, false},
      {"-0", false, true},
      {"18446744073709551615", false, false},
      {"9223372036854775807", false, false},
      {"99999999999999999999", false, false},
  };
  for (const Caso& c : casos) {
    const json valor = json::parse(c.valor);
    // No accepted case yields -7, so finding it afterwards proves that n was not written.
    std::int64_t n = -7;
    EXPECT_EQ(xlInteiroPositivo(valor, n), c.positivo) << c.valor;
    if (!c.positivo) {
      EXPECT_EQ(n, -7) << c.valor;
    }
    n = -7;
    EXPECT_EQ(xlInteiroAte(valor, 100, n), c.ate100) << c.valor;
    if (!c.ate100) {
      EXPECT_EQ(n, -7) << c.valor;
    }
  }
  std::int64_t n = 0;
  ASSERT_TRUE(xlInteiroPositivo(json::parse("4294967295"), n));
  EXPECT_EQ(n, 4294967295LL);
  ASSERT_TRUE(xlInteiroAte(json::parse("9223372036854775807"), INT64_MAX, n));
  EXPECT_EQ(n, INT64_MAX);
}

TEST(LeitorJson, TextoAscii) {
  std::string s = "antigo";
  // The numbers are the shortest and longest length, both included; the flag admits tab, CR and
  // LF. DEL stays refused even with the flag on.
  EXPECT_TRUE(xlTextoAscii("a\r\nb\tc", 1, 10, true, s));
  EXPECT_EQ(s, "a\r\nb\tc");
  s = "antigo";
  EXPECT_FALSE(xlTextoAscii("a\tb", 1, 10, false, s));
  EXPECT_EQ(s, "antigo");
  EXPECT_FALSE(xlTextoAscii("a\x7f", 1, 10, true, s));
  EXPECT_FALSE(xlTextoAscii("é", 1, 10, true, s));
  EXPECT_FALSE(xlTextoAscii("", 1, 10, true, s));
  EXPECT_TRUE(xlTextoAscii("", 0, 10, false, s));
  EXPECT_TRUE(xlTextoAscii("abc", 3, 3, false, s));
  EXPECT_FALSE(xlTextoAscii("abcd", 3, 3, false, s));
  EXPECT_FALSE(xlTextoAscii("ab", 3, 3, false, s));
  EXPECT_FALSE(xlTextoAscii(12, 0, 10, false, s));
  EXPECT_TRUE(xlTextoAscii(" ~", 1, 10, false, s));  // blank and tilde are the ends of the range
}

TEST(LeitorJson, TextoCampo) {
  // The limit counts characters, not bytes. A refused text can remain in s, so callers may use it
  // only after a true result.
  std::string s;
  EXPECT_TRUE(xlTextoCampo(xaRepetir("ç", 120), 120, s));  // 240 bytes, 120 characters
  EXPECT_FALSE(xlTextoCampo(xaRepetir("ç", 121), 120, s));
  EXPECT_EQ(s, xaRepetir("ç", 121));  // copied before the check
  EXPECT_FALSE(xlTextoCampo("", 120, s));
  EXPECT_FALSE(xlTextoCampo("a\nb", 120, s));
  // U+2066 is an invisible direction control that can change the order in which the text is
  // displayed.
  EXPECT_FALSE(xlTextoCampo("a\u2066b", 120, s));
  EXPECT_FALSE(xlTextoCampo(json(1), 120, s));
  EXPECT_TRUE(xlTextoCampo("Olá, João", 120, s));
}

TEST(LeitorJson, LeituraEstrita) {
  json valor;
  EXPECT_TRUE(xlLerJson(R"( {"a":[1,2,{"b":null}]} )", valor));
  EXPECT_FALSE(xlLerJson(R"({"a":1} {"b":2})", valor));
  EXPECT_FALSE(xlLerJson("{\"a\":1} // nota", valor));
  EXPECT_FALSE(xlLerJson("{\"a\":\"\xFF\"}", valor));
  EXPECT_FALSE(xlLerJson("{'a':1}", valor));
  EXPECT_FALSE(xlLerJson("", valor));

  // A NUL byte ends nothing: the text around it is refused whole.
  for (const std::string& texto :
       {std::string("[]\0/", 4), std::string("[]\0", 3), std::string("\0[]", 3),
        std::string("{\"a\":1}\0{\"b\":2}", 15), std::string("[\"a\0b\"]", 7),
        std::string(" \0", 2)}) {
    // The explicit lengths above keep the bytes after a NUL, which a string built from a bare
    // literal would lose. PrintToString makes them visible in a failure.
    SCOPED_TRACE(testing::PrintToString(texto));
    std::string erro;
    EXPECT_FALSE(xlLerJson(texto, valor, erro));
    EXPECT_EQ(erro, "JSON inválido");
  }
  EXPECT_TRUE(xlLerJson("[\"a\\u0000b\"]", valor));  // escaped, it is a character like any
  EXPECT_EQ(valor[0].get<std::string>(), std::string("a\0b", 3));

  // Depth 32 is the last one accepted. In the next check fifty pairs side by side reach only depth
  // 2.
  EXPECT_TRUE(xlProfundidadeJsonAceita(std::string(32, '[') + std::string(32, ']')));
  EXPECT_FALSE(xlProfundidadeJsonAceita(std::string(33, '[') + std::string(33, ']')));
  // Closing brackets let the depth fall again; strings are skipped.
  EXPECT_TRUE(xlProfundidadeJsonAceita("[" + xaRepetir("[]", 50) + "]"));
  // The 200 brackets are all inside one string, and the escaped quote between them does not end
  // it.
  EXPECT_TRUE(
      xlProfundidadeJsonAceita("[\"" + xaRepetir("{", 100) + "\\\"" + xaRepetir("[", 100) + "\"]"));
  // Here the backslash is itself escaped, so the quote after it closes the string and the 40
  // brackets count: 41 levels with the first one.
  EXPECT_FALSE(
      xlProfundidadeJsonAceita("[\"\\\\\"" + xaRepetir("[", 40)));  // the string ended before
}

}  // namespace
}  // namespace vantor
