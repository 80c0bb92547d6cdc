/*
 * Checks how the JSON text of an input command becomes a ComandoEntrada, and how UTF-8 text is
 * checked and converted to UTF-16. One table settles only which commands are accepted, and a
 * second test reads the fields that accepted ones fill in. The remaining tests cover the limits on
 * bytes, points and characters, then call xlTextoSemControle directly with byte sequences, many of
 * them malformed. The tests share no mutable state, so they can run in any order.
 */
#include "tela/ComandoEntrada.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantor {
namespace {

// One command text and the verdict expected for it. Decoded values are not compared here, so a new
// kind of command also needs checks in ValoresDeCadaTipo.
struct Caso {
  const char* texto;
  bool aceito;
};

// Every kind at its bounds: exact member sets, ranges, JSON types.
const Caso kCasos[] = {
    // "m"
    {R"({"t":"m","x":0.5,"y":0.25})", true},
    {R"({"t":"m","x":0,"y":1})", true},
    {R"({"t":"m","x":-0.009,"y":1.009})", true},
    {R"({"t":"m","x":0.5})", false},
    {R"({"t":"m","x":0.5,"y":0.5,"z":1})", false},
    {R"({"t":"m","x":-0.01,"y":0.5})", false},
    {R"({"t":"m","x":0.5,"y":1.01})", false},
    {R"({"t":"m","x":2,"y":0})", false},
    {R"({"t":"m","x":"0.5","y":0})", false},
    {R"({"t":"m","x":1e400,"y":0})", false},
    {R"({"t":"m","x":null,"y":0})", false},
    // "b"
    {R"({"t":"b","b":1,"d":true,"x":0,"y":1})", true},
    {R"({"t":"b","b":0,"d":false,"x":0,"y":0})", true},
    {R"({"t":"b","b":2,"d":false,"x":0,"y":0})", true},
    {R"({"t":"b","b":3,"d":true,"x":0,"y":1})", false},
    {R"({"t":"b","b":-1,"d":true,"x":0,"y":1})", false},
    {R"({"t":"b","b":1,"d":1,"x":0,"y":1})", false},
    {R"({"t":"b","b":1.0,"d":true,"x":0,"y":1})", false},
    {R"({"t":"b","b":1,"d":true,"x":0})", false},
    // "w"
    {R"({"t":"w","dy":0})", false},
    {R"({"t":"w","dy":-10})", true},
    {R"({"t":"w","dy":10})", true},
    {R"({"t":"w","dy":11})", false},
    {R"({"t":"w","dy":-11})", false},
    {R"({"t":"w","dy":"1"})", false},
    // "k"
    {R"({"t":"k","c":7,"d":true})", false},
    {R"({"t":"k","c":255,"d":true})", false},
    {R"({"t":"k","c":8,"d":true})", true},
    {R"({"t":"k","c":254,"d":false})", true},
    {R"({"t":"k","c":65.0,"d":true})", false},
    {R"({"t":"k","c":"65","d":true})", false},
    {R"({"t":"k","c":65})", false},
    // "u"
    {R"({"t":"u","s":"ação"})", true},
    {R"({"t":"u","s":"12345678"})", true},
    {R"({"t":"u","s":"123456789"})", false},
    {R"({"t":"u","s":""})", false},
    {R"({"t":"u","s":"a\nb"})", false},
    {R"({"t":"u","s":"a\u0000"})", false},
    {R"({"t":"u","s":"\u007f"})", false},
    {R"({"t":"u","s":"\u0085"})", false},
    {R"({"t":"u","s":"\ud800"})", false},  // lone surrogate escape
    {R"({"t":"u","s":"😀😀😀😀"})", true},     // 8 code units
    {R"({"t":"u","s":"😀😀😀😀a"})", false},   // 9 code units
    {R"({"t":"u","s":5})", false},
    // "soltar", "chave"
    {R"({"t":"soltar"})", true},
    {R"({"t":"soltar","x":1})", false},
    {R"({"t":"chave"})", true},
    {R"({"t":"chave","i":0})", false},
    // "monitor"
    {R"({"t":"monitor","i":-1})", true},
    {R"({"t":"monitor","i":15})", true},
    {R"({"t":"monitor","i":16})", false},
    {R"({"t":"monitor","i":-2})", false},
    {R"({"t":"monitor","i":18446744073709551615})", false},  // must not wrap to -1
    {R"({"t":"monitor","i":9223372036854775808})", false},
    {R"({"t":"monitor"})", false},
    // "d"
    {R"({"t":"d","a":"l"})", true},
    {R"({"t":"d","a":"l","i":1})", false},
    {R"({"t":"d"})", false},
    {R"({"t":"d","a":1})", false},
    {R"({"t":"d","a":"q"})", false},
    {R"({"t":"d","a":"L"})", false},
    {R"({"t":"d","a":"p","i":1,"c":0,"p":[0,0,10000,10000]})", true},
    {R"({"t":"d","a":"p","i":65535,"c":5,"p":[0,0]})", true},
    {R"({"t":"d","a":"p","i":0,"c":0,"p":[0,0]})", false},
    {R"({"t":"d","a":"p","i":65536,"c":0,"p":[0,0]})", false},
    {R"({"t":"d","a":"p","i":1,"c":6,"p":[0,0]})", false},
    {R"({"t":"d","a":"p","i":1,"c":-1,"p":[0,0]})", false},
    {R"({"t":"d","a":"p","i":1,"c":0,"p":[0,0,0]})", false},
    {R"({"t":"d","a":"p","i":1,"c":0,"p":[0]})", false},
    {R"({"t":"d","a":"p","i":1,"c":0,"p":[]})", false},
    {R"({"t":"d","a":"p","i":1,"c":0,"p":[0,10001]})", false},
    {R"({"t":"d","a":"p","i":1,"c":0,"p":[0,-1]})", false},
    {R"({"t":"d","a":"p","i":1,"c":0,"p":[0,0.5]})", false},
    {R"({"t":"d","a":"p","i":1,"c":0,"p":{"a":1}})", false},
    {R"({"t":"d","a":"p","i":1,"c":0})", false},
    {R"({"t":"d","a":"s","i":1,"c":0,"p":[1,2,3,4]})", true},
    {R"({"t":"d","a":"s","i":1,"c":0,"p":[1,2]})", false},
    {R"({"t":"d","a":"r","i":1,"c":0,"p":[1,2,3,4]})", true},
    {R"({"t":"d","a":"r","i":1,"c":0,"p":[1,2,3,4,5,6]})", false},
    {R"({"t":"d","a":"x","i":7,"c":5,"p":[100,200],"s":"Limpar"})", true},
    {R"({"t":"d","a":"x","i":7,"c":5,"p":[100,200,300,400],"s":"Limpar"})", false},
    {R"({"t":"d","a":"x","i":7,"c":5,"p":[100,200]})", false},
    {R"({"t":"d","a":"x","i":7,"c":5,"p":[100,200],"s":""})", false},
    {R"({"t":"d","a":"p","i":1,"c":0,"p":[0,0],"s":"a"})", false},
    // Framing
    {R"([{"t":"soltar"}])", false},
    {R"({"t":5})", false},
    {R"({"x":1})", false},
    {R"({"t":"M","x":0,"y":0})", false},
    {R"({"t":"m","x":0,"y":0} x)", false},
    {R"({"t":"m","x":0,"y":0})"
     "\n",
     true},
    {R"({"t":"m","x":0,"y":0)", false},
    {R"({"t":"m","x":0,"y":0,})", false},
    {R"("soltar")", false},
    {"", false},
};

// Each case gets a fresh command, so no result can depend on the case before it. The text is
// printed on failure because the loop gives no index. Among the refusals, 1e400 lies beyond the
// range of a double, while 1.0 and 65.0 show that integer members reject a decimal point even when
// the fraction is zero.
TEST(Entrada, TabelaDeAceitosERecusados) {
  for (const Caso& caso : kCasos) {
    ComandoEntrada c;
    EXPECT_EQ(xlInterpretarEntrada(caso.texto, c), caso.aceito) << caso.texto;
  }
}

// The same command object is reused for every parse, so a field that a parse fails to set would
// show the value of an earlier one. ASSERT_TRUE stops the test at a refused text, since the checks
// after it would read a command that was never filled in.
TEST(Entrada, ValoresDeCadaTipo) {
  ComandoEntrada c;
  ASSERT_TRUE(xlInterpretarEntrada(R"({"t":"m","x":0.5,"y":0.25})", c));
  EXPECT_EQ(c.tipo, kEntradaMover);
  // Exact comparison is sound here because 0.5 and 0.25 have exact binary representations.
  EXPECT_EQ(c.x, 0.5);
  EXPECT_EQ(c.y, 0.25);

  // The members come in another order, which must not matter. Positions less than 0.01 outside
  // 0..1 are accepted and pulled to the edge: 1.005 becomes 1 and -0.005 becomes 0, while the
  // table above refuses 1.01 and -0.01.
  ASSERT_TRUE(xlInterpretarEntrada(R"({"y":1.005,"x":-0.005,"t":"m"})", c));
  EXPECT_EQ(c.x, 0.0);  // clamped
  EXPECT_EQ(c.y, 1.0);

  ASSERT_TRUE(xlInterpretarEntrada(R"({"t":"b","b":1,"d":true,"x":0,"y":1})", c));
  EXPECT_EQ(c.tipo, kEntradaBotao);
  EXPECT_EQ(c.botao, 1);
  EXPECT_TRUE(c.pressionado);
  EXPECT_EQ(c.x, 0.0);
  EXPECT_EQ(c.y, 1.0);

  ASSERT_TRUE(xlInterpretarEntrada(R"({"t":"w","dy":-10})", c));
  EXPECT_EQ(c.tipo, kEntradaRoda);
  EXPECT_EQ(c.dy, -10);

  ASSERT_TRUE(xlInterpretarEntrada(R"({"t":"k","c":254,"d":false})", c));
  EXPECT_EQ(c.tipo, kEntradaTecla);
  EXPECT_EQ(c.tecla, 254);
  EXPECT_FALSE(c.pressionado);

  ASSERT_TRUE(xlInterpretarEntrada(R"({"t":"u","s":"ação"})", c));
  EXPECT_EQ(c.tipo, kEntradaTexto);
  // The text is held as UTF-16: six bytes of UTF-8 become four code units here.
  EXPECT_EQ(c.texto, u"ação");

  ASSERT_TRUE(xlInterpretarEntrada(R"({"t":"soltar"})", c));
  EXPECT_EQ(c.tipo, kEntradaSoltar);
  ASSERT_TRUE(xlInterpretarEntrada(R"({"t":"chave"})", c));
  EXPECT_EQ(c.tipo, kEntradaChave);

  ASSERT_TRUE(xlInterpretarEntrada(R"({"t":"monitor","i":-1})", c));
  EXPECT_EQ(c.tipo, kEntradaMonitor);
  EXPECT_EQ(c.monitor, -1);

  // Points are one flat list of alternating coordinates, so these four numbers are two points.
  // Both 0 and 10000 are valid values; the table refuses -1 and 10001.
  ASSERT_TRUE(xlInterpretarEntrada(R"({"t":"d","a":"p","i":1,"c":0,"p":[0,0,10000,10000]})", c));
  EXPECT_EQ(c.tipo, kEntradaDesenho);
  EXPECT_EQ(c.acao, 'p');
  EXPECT_EQ(c.id, 1);
  EXPECT_EQ(c.pontos, (std::vector<int>{0, 0, 10000, 10000}));

  // A text figure takes exactly one point, and its text lands in textoDesenho, not in the texto
  // field that the "u" command fills.
  ASSERT_TRUE(
      xlInterpretarEntrada(R"({"t":"d","a":"x","i":7,"c":5,"p":[100,200],"s":"Limpar"})", c));
  EXPECT_EQ(c.acao, 'x');
  EXPECT_EQ(c.id, 7);
  EXPECT_EQ(c.cor, 5);
  EXPECT_EQ(c.pontos, (std::vector<int>{100, 200}));
  EXPECT_EQ(c.textoDesenho, u"Limpar");

  ASSERT_TRUE(xlInterpretarEntrada(R"({"t":"d","a":"l"})", c));
  EXPECT_EQ(c.acao, 'l');
  EXPECT_TRUE(c.pontos.empty());  // nothing left over from the command before
}

TEST(Entrada, LimitesDeTamanhoDoTexto) {
  // Padding with blanks, which JSON allows, to land on the byte bounds.
  const std::string base = R"({"t":"soltar"})";
  // The base text is 14 bytes long, so 242 blanks bring it to exactly 256, which passes, and 243
  // bring it to 257, which does not.
  ComandoEntrada c;
  EXPECT_TRUE(xlInterpretarEntrada(base + std::string(256 - base.size(), ' '), c));
  EXPECT_FALSE(xlInterpretarEntrada(base + std::string(257 - base.size(), ' '), c));

  // 16 points is the most a polyline takes; 17 are refused.
  std::string p16 = R"({"t":"d","a":"p","i":1,"c":0,"p":[)";
  // Adds 32 numbers, a comma before each one but the first, which makes 16 points. The closed text
  // is only 99 bytes, and 103 with the seventeenth point, so the refusal below comes from the
  // point count and not from the 256-byte limit.
  for (int i = 0; i < 32; ++i) p16 += i ? ",1" : "1";
  EXPECT_TRUE(xlInterpretarEntrada(p16 + "]}", c));
  EXPECT_EQ(c.pontos.size(), 32u);
  EXPECT_FALSE(xlInterpretarEntrada(p16 + ",1,1]}", c));

  // A text figure of 40 code units fits in 256 bytes; 41 do not pass.
  const std::string prefixo = R"({"t":"d","a":"x","i":1,"c":0,"p":[0,0],"s":")";
  // With 40 letters the whole command is 86 bytes, and 87 with 41, so the refusal here comes from
  // the limit on the figure's text.
  EXPECT_TRUE(xlInterpretarEntrada(prefixo + std::string(40, 'a') + "\"}", c));
  EXPECT_EQ(c.textoDesenho.size(), 40u);
  EXPECT_FALSE(xlInterpretarEntrada(prefixo + std::string(41, 'a') + "\"}", c));
}

// Goes straight to the converter with raw bytes, so that the UTF-8 checks are tested without the
// JSON parser in front of them.
TEST(Entrada, TextoSemControleContaUnidadesUtf16) {
  // The limit counts UTF-16 code units, not bytes or characters: a letter followed by an emoji is
  // five bytes and two characters but needs a limit of 3.
  struct CasoTexto {
    const char* utf8;
    unsigned limite;
    int unidades;  // -1 refused
  };
  // Cases sit in pairs around the edges of the valid ranges. An overlong form spells a code point
  // in more bytes than it needs: C1 BF would decode to U+007F and E0 9F BF to U+07FF, so both are
  // refused whatever they stand for. U+0000 cannot be listed, as a C string ends there; the
  // command table covers it with an escape.
  const CasoTexto casos[] = {
      {"a", 1, 1},
      {"", 8, -1},
      {"ab", 1, -1},
      {" ~", 2, 2},
      {"\x1F", 8, -1},
      {"\x7F", 8, -1},
      {"\t", 8, -1},
      {"\xC2\xA0", 8, 1},   // U+00A0 passes
      {"\xC2\x9F", 8, -1},  // U+009F, C1 control
      {"\xC2\x80", 8, -1},  // U+0080
      {"\xC1\xBF", 8, -1},  // overlong two-byte lead
      {"\xC0\x80", 8, -1},
      {"\xE0\x9F\xBF", 8, -1},  // overlong three-byte
      {"\xE0\xA0\x80", 8, 1},   // U+0800
      {"\xED\x9F\xBF", 8, 1},   // U+D7FF
      {"\xED\xA0\x80", 8, -1},  // encoded surrogate
      {"\xED\xBF\xBF", 8, -1},
      {"\xEE\x80\x80", 8, 1},  // U+E000
      {"\xE2\x80\xAE", 8, 1},  // other format characters pass
      {"\xEF\xBF\xBF", 8, 1},
      {"\xF0\x8F\xBF\xBF", 8, -1},  // overlong four-byte
      {"\xF0\x90\x80\x80", 8, 2},   // U+10000, a surrogate pair
      {"\xF4\x8F\xBF\xBF", 8, 2},   // U+10FFFF
      {"\xF4\x90\x80\x80", 8, -1},  // above U+10FFFF
      {"\xF5\x80\x80\x80", 8, -1},
      {"\xFF", 8, -1},
      {"\x80", 8, -1},  // stray continuation
      {"\xC3", 8, -1},  // cut sequence
      {"\xE2\x82", 8, -1},
      {"\xF0\x9F\x98", 8, -1},
      {"\xC3\x28", 8, -1},          // continuation outside 0x80..0xBF
      {"\xF0\x9F\x98\x80", 1, -1},  // a pair does not fit in one unit
      {"a\xF0\x9F\x98\x80", 3, 3},
  };
  for (const CasoTexto& caso : casos) {
    // Starts with four units of junk, so an accepted text must replace the old content: "a" has to
    // give size 1, where appending would give 5.
    std::u16string saida = u"lixo";
    const bool ok = xlTextoSemControle(caso.utf8, saida, caso.limite);
    // PrintToString escapes unprintable bytes, which keeps a malformed case readable in the
    // failure message.
    EXPECT_EQ(ok, caso.unidades >= 0) << testing::PrintToString(std::string(caso.utf8));
    // Only accepted texts have a size to compare; the -1 of a refused one would turn into a huge
    // number in the cast. What a refusal leaves in the output is not checked.
    if (ok) {
      EXPECT_EQ(saida.size(), static_cast<std::size_t>(caso.unidades));
    }
  }
  std::u16string saida;
  // The loop compares only sizes, so this also checks the units themselves: U+1F600 must become
  // the surrogate pair D83D DE00, which just fits the limit of 2.
  ASSERT_TRUE(xlTextoSemControle("\xF0\x9F\x98\x80", saida, 2));
  EXPECT_EQ(saida, u"\U0001F600");
}

}  // namespace
}  // namespace vantor
