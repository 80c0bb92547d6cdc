/*
 * Exercises the strict UTF-8 decoder and the text rules for displayed names, chat messages,
 * informative texts and rating comments. Decoding comes first, then one pass over the forbidden
 * code points and their neighbours, then a table of exact results for each rule. Two kinds of
 * function are compared: validators, which only answer yes or no, and preparers, which return
 * repaired text. The chat preparer and the informative cleaner signal refusal with an empty
 * string, so their callers cannot tell it from a text that had nothing left.
 */
#include "base/Validacao.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testes/comum/TextoTeste.h"

namespace vantor {
namespace {

using Pontos = std::vector<std::uint32_t>;

using testes::xaRepetir;

// Goes through the project's own encoder, so it is meant for Unicode scalars; a surrogate would
// come back as the bytes of U+FFFD.
std::string xaUtf8(std::uint32_t ponto) { return xaTextoDePontos({ponto}); }

// Every code point no accepted text may hold.
Pontos xoProibidos() {
  // Yields 77 code points: 32 + 33 controls, then 3 + 5 + 4 marks. The controls end at 0x9F and
  // the marks start at 0x200E, a gap the test below uses to tell the two groups apart.
  Pontos pontos;
  for (std::uint32_t p = 0; p <= 0x1F; ++p) pontos.push_back(p);
  for (std::uint32_t p = 0x7F; p <= 0x9F; ++p) pontos.push_back(p);
  for (std::uint32_t p : {0x200Eu, 0x200Fu, 0xFEFFu}) pontos.push_back(p);
  for (std::uint32_t p = 0x202A; p <= 0x202E; ++p) pontos.push_back(p);
  for (std::uint32_t p = 0x2066; p <= 0x2069; ++p) pontos.push_back(p);
  return pontos;
}

// Their neighbours, and spaces other than the blank, are ordinary characters.
const Pontos kVizinhosPermitidos = {0x20,   0x7E,   0xA0,   0xA1,   0x200D, 0x2010, 0x2029,
                                    0x202F, 0x2065, 0x206A, 0xFEFE, 0xFF00, 0x3000, 0x1F600};

TEST(RegrasTexto, DecodificacaoEstrita) {
  struct Caso {
    std::string bytes;
    bool valido;
    // Compared only for valid rows, so refused rows leave it empty.
    Pontos pontos;
  };
  // The rows sit on both sides of each length boundary. For example E2 82 AC gives 0x2000 + 0x80 +
  // 0x2C = 0x20AC. The NUL row uses the count constructor because a plain literal would end at
  // that byte and become the empty text.
  const Caso casos[] = {
      {"", true, {}},
      {std::string(1, '\0'), true, {0}},
      {"a\x7F", true, {0x61, 0x7F}},
      {"\xC2\x80", true, {0x80}},
      {"\xC3\xA7", true, {0xE7}},
      {"\xDF\xBF", true, {0x7FF}},
      {"\xE0\xA0\x80", true, {0x800}},
      {"\xE2\x82\xAC", true, {0x20AC}},
      {"\xED\x9F\xBF", true, {0xD7FF}},
      {"\xEE\x80\x80", true, {0xE000}},
      {"\xEF\xBF\xBF", true, {0xFFFF}},
      {"\xF0\x90\x80\x80", true, {0x10000}},
      {"\xF0\x9F\x98\x80", true, {0x1F600}},
      {"\xF4\x8F\xBF\xBF", true, {0x10FFFF}},
      {"\xC0\x80", false, {}},          // overlong U+0000
      {"\xC1\xBF", false, {}},          // overlong U+007F
      {"\xE0\x80\x80", false, {}},      // overlong
      {"\xE0\x9F\xBF", false, {}},      // overlong U+07FF
      {"\xED\xA0\x80", false, {}},      // surrogate U+D800
      {"\xED\xBF\xBF", false, {}},      // surrogate U+DFFF
      {"\xF0\x8F\xBF\xBF", false, {}},  // overlong U+FFFF
      {"\xF4\x90\x80\x80", false, {}},  // above U+10FFFF
      {"\xF5\x80\x80\x80", false, {}},
      {"\xFF", false, {}},
      {"\x80", false, {}},   // lone continuation byte
      {"a\xC3", false, {}},  // cut by the end
      {"\xE2\x82", false, {}},
      {"\xF0\x9F\x98", false, {}},
      {"\xC3\x41", false, {}},  // continuation missing
      {"\xE2\x28\xA1", false, {}},
      {"\xC3\xA7\xC3", false, {}},
  };
  for (const auto& caso : casos) {
    Pontos pontos;
    const bool valido = xlPontosUtf8(caso.bytes, pontos);
    EXPECT_EQ(valido, caso.valido) << testing::PrintToString(caso.bytes);
    if (caso.valido) {
      EXPECT_EQ(pontos, caso.pontos) << testing::PrintToString(caso.bytes);
      // Encoding the decoded points must restore the same bytes, which works because each scalar
      // has exactly one accepted form.
      EXPECT_EQ(xaTextoDePontos(pontos), caso.bytes);
      EXPECT_EQ(xnCaracteresUtf8(caso.bytes), caso.pontos.size());
    } else {
      // Zero is also the count of the empty text, so a zero count alone does not prove the bytes
      // were invalid.
      EXPECT_EQ(xnCaracteresUtf8(caso.bytes), 0u);
    }
  }
  // Six bytes, four characters: the two accented letters take two bytes each.
  EXPECT_EQ(xnCaracteresUtf8("a\xC3\xA7\xC3\xA3o"), 4u);  // "ação"

  Pontos acumulado = {0x61};
  ASSERT_TRUE(xlPontosUtf8("b", acumulado));
  EXPECT_EQ(acumulado, (Pontos{0x61, 0x62}));  // appended, not replaced
  // Values that are no Unicode scalar cannot be encoded as themselves.
  EXPECT_EQ(xaTextoDePontos({0xD800, 0x110000}), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(RegrasTexto, PontosProibidosEmTodasAsRegras) {
  for (std::uint32_t p : xoProibidos()) {
    SCOPED_TRACE(p);
    const std::string c = xaUtf8(p);
    EXPECT_FALSE(xlTextoExibivelValido("a" + c + "b", 120));
    // The line feed is the one listed point that a chat message may contain.
    if (p != 0x0A) {
      EXPECT_FALSE(xlTextoChatValido("a" + c + "b"));
    }
    // Valid only for the points in this list. U+2010 is also above 0x200E, yet the second loop
    // expects it not to be a mark.
    const bool bidiOuBom = p >= 0x200E;
    EXPECT_EQ(xlPontoBidiOuBom(p), bidiOuBom);
    // These five are converted instead of dropped: the tab to a blank, the other four to line
    // breaks.
    if (p != 0x09 && p != 0x0A && p != 0x0B && p != 0x0C && p != 0x0D) {
      EXPECT_EQ(xaPrepararTextoChat("a" + c + "b"), "ab");
    }
    // Here only tab, LF and CR become blanks. Vertical tab and form feed are dropped, unlike in
    // chat text.
    if (p != 0x09 && p != 0x0A && p != 0x0D) {
      EXPECT_EQ(xaTextoInformativoLimpo("a" + c + "b", 10), "ab");
    }
  }
  for (std::uint32_t p : kVizinhosPermitidos) {
    SCOPED_TRACE(p);
    // The letters on both sides keep the spaces in the list away from the ends, where trimming
    // would remove them.
    const std::string texto = 'a' + xaUtf8(p) + 'b';
    EXPECT_FALSE(xlPontoBidiOuBom(p));
    EXPECT_TRUE(xlTextoExibivelValido(texto, 120));
    EXPECT_TRUE(xlTextoChatValido(texto));
    EXPECT_EQ(xaPrepararTextoChat(texto), texto);
    EXPECT_EQ(xaTextoInformativoLimpo(texto, 10), texto);
  }
}

// The maximum counts characters, not bytes: 120 two-byte letters fit in 120. A text of blanks
// alone is accepted here, though chat refuses one.
TEST(RegrasTexto, TextoExibivel) {
  struct Caso {
    std::string texto;
    unsigned maximo;
    bool aceito;
  };
  const std::string cedilha = "\xC3\xA7";
  const Caso casos[] = {
      {xaRepetir(cedilha, 120), 120, true},  // 240 bytes, 120 characters
      {xaRepetir(cedilha, 121), 120, false},
      {"   ", 120, true},
      {"", 120, false},
      {"a", 0, false},
      {"\xF0\x9F\x98\x80", 1, true},  // 4 bytes = 4 x the maximum
      {cedilha + cedilha, 1, false},
      {"abcde", 1, false},  // over 4 x the maximum in bytes
      {"Sistemas Vantor", 60, true},
      {"nome\xFF", 120, false},
      {"\xED\xA0\x80", 120, false},
  };
  for (const auto& caso : casos) {
    EXPECT_EQ(xlTextoExibivelValido(caso.texto, caso.maximo), caso.aceito)
        << testing::PrintToString(caso.texto) << " maximo " << caso.maximo;
  }
}

// A message needs some content besides blanks and line breaks, and at most 2000 characters. Tab
// and CR are refused here although the preparer converts them, so raw input has to be prepared
// before it is validated.
TEST(RegrasTexto, TextoDeChat) {
  const std::string emoji = "\xF0\x9F\x98\x80";
  struct Caso {
    std::string texto;
    bool aceito;
  };
  const Caso casos[] = {
      {"a\n", true},
      {"\n\nbom dia\n  tudo bem?", true},
      {"\xC2\xA0", true},  // a no-break space is content
      {" \n \n", false},
      {"", false},
      {"a\tb", false},
      {"a\rb", false},
      {"a\xFF", false},
      {xaRepetir(emoji, 2000), true},  // 8000 bytes
      {xaRepetir(emoji, 2000) + "a", false},
      {std::string(2000, 'a'), true},
      {std::string(2001, 'a'), false},
  };
  for (const auto& caso : casos) {
    EXPECT_EQ(xlTextoChatValido(caso.texto), caso.aceito)
        << testing::PrintToString(caso.texto.substr(0, 20));
  }
}

// CR LF counts as one break and a lone CR as another, so "a\r\n\rb" has two. Trimming touches only
// the ends, and the character limit applies after it: 2000 letters plus 100 blanks pass, 2001
// letters do not.
TEST(RegrasTexto, PrepararTextoDeChat) {
  struct Caso {
    std::string entrada;
    std::string saida;
  };
  // Some literals are split because a hex escape takes every hex digit after it: "\x0B" followed
  // directly by b would be read as one longer escape.
  const Caso casos[] = {
      {"bom\tdia", "bom dia"},
      {"a\r\n\rb", "a\n\nb"},
      {"a\r\rb", "a\n\nb"},
      {"a\x0B"
       "b\x0C"
       "c",
       "a\nb\nc"},
      {"  \r\n oi \n\n ", "oi"},
      {"a  \n\n  b", "a  \n\n  b"},
      {"\xE2\x80\x8E"
       "oi\xEF\xBB\xBF",
       "oi"},
      {"\xE2\x80\xAE"
       "cba",
       "cba"},
      {"a\x01"
       "b\x7F"
       "c\xC2\x85"
       "d",
       "abcd"},
      {"   \n\t", ""},
      {"\xE2\x80\x8F", ""},
      {"a\xFF", ""},
      {std::string(16001, ' '), ""},
      {std::string(15999, ' ') + "a", "a"},
      {std::string(2001, 'a'), ""},
      {std::string(2000, 'a') + std::string(100, ' '), std::string(2000, 'a')},
      {"Relat\xC3\xB3rio \xF0\x9F\x98\x80", "Relat\xC3\xB3rio \xF0\x9F\x98\x80"},
  };
  for (const auto& caso : casos) {
    EXPECT_EQ(xaPrepararTextoChat(caso.entrada), caso.saida)
        << testing::PrintToString(caso.entrada.substr(0, 20));
  }
}

// Over-long text is cut, not refused: "  abc def " is trimmed to "abc def" and with a maximum of 5
// becomes "abc d". Input above 4096 bytes or with broken UTF-8 gives an empty result, even when
// its beginning is usable.
TEST(RegrasTexto, TextoInformativoLimpo) {
  struct Caso {
    std::string entrada;
    unsigned maximo;
    std::string saida;
  };
  const std::string cedilha = "\xC3\xA7";
  const Caso casos[] = {
      {"  abc def ", 5, "abc d"},
      {"  abc def ", 4, "abc"},  // the cut leaves a blank, removed again
      {"  abc def ", 100, "abc def"},
      {"Debian\tGNU/Linux", 100, "Debian GNU/Linux"},
      {"a\r\nb", 100, "a  b"},
      {"\xE2\x80\xAE"
       "PC-01\xE2\x81\xA6",
       100, "PC-01"},
      {xaRepetir(cedilha, 5), 3, xaRepetir(cedilha, 3)},
      {"abc", 0, ""},
      {std::string(4096, 'a'), 3, "aaa"},
      {std::string(4097, 'a'), 3, ""},
      {"nome\xC3", 100, ""},
      {"\t\r\n", 100, ""},
  };
  for (const auto& caso : casos) {
    EXPECT_EQ(xaTextoInformativoLimpo(caso.entrada, caso.maximo), caso.saida)
        << testing::PrintToString(caso.entrada.substr(0, 20)) << " maximo " << caso.maximo;
  }
}

TEST(RegrasTexto, ComentarioDeAvaliacao) {
  struct Caso {
    std::string entrada;
    bool aceito;
    std::string saida;
  };
  const Caso casos[] = {
      {"", true, ""},
      {" \r\n\t \n", true, ""},
      {"  \xC3\x93timo\r\natendimento  ", true, "\xC3\x93timo\natendimento"},
      {std::string(500, 'a'), true, std::string(500, 'a')},
      {std::string(501, 'a'), false, ""},
      {"\xE2\x80\x8E", false, ""},  // only a mark: refused, not dropped
      {"\x01\x02", false, ""},
      {"bom\xFF", false, ""},
  };
  for (const auto& caso : casos) {
    // Starts filled so that a refused row proves the output is emptied. Only the return value
    // separates a refused comment from an accepted blank one.
    std::string saida = "anterior";
    EXPECT_EQ(xlPrepararComentarioAvaliacao(caso.entrada, saida), caso.aceito)
        << testing::PrintToString(caso.entrada.substr(0, 20));
    EXPECT_EQ(saida, caso.saida);
  }
}

TEST(RegrasTexto, TamanhoDaFonteDoChat) {
  for (int tamanho : TamanhosFonteChat) EXPECT_EQ(xnTamanhoFonteChatValido(tamanho), tamanho);
  // If one of these sizes joins TamanhosFonteChat it must leave this list, since the loop above
  // would then expect it back unchanged.
  for (int tamanho : {86, 0, -100, 99, 161, 1000})
    EXPECT_EQ(xnTamanhoFonteChatValido(tamanho), 100);
}

}  // namespace
}  // namespace vantor
