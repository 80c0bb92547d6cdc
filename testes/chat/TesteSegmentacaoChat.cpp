/*
 * Checks how a chat message is split into plain text, links, inline code and code blocks. Each
 * result is flattened into one short string, so a table row shows the kinds, their order and their
 * exact text at once. Blocks are found line by line, and what lies inside them is not searched
 * further; code and links are looked for in the remaining text. Characters that form no valid
 * piece must come back as text, so nothing but the code marks and the line breaks beside fences
 * may disappear.
 */
#include "chat/SegmentacaoChat.h"

#include <gtest/gtest.h>

namespace vantor {
namespace {

// One letter per kind and the text in brackets: T[..] plain, L[text|address]
// link, C[..] inline code, B[..] code block.
std::string xaDescrever(const std::vector<TrechoChat>& trechos) {
  std::string d;
  for (const TrechoChat& t : trechos) {
    switch (t.tipo) {
      case TrechoChat::Tipo::texto:
        d += "T[" + t.texto + "]";
        break;
      case TrechoChat::Tipo::link:
        d += "L[" + t.texto + "|" + t.endereco + "]";
        break;
      case TrechoChat::Tipo::codigo:
        d += "C[" + t.texto + "]";
        break;
      case TrechoChat::Tipo::bloco:
        d += "B[" + t.texto + "]";
        break;
    }
    // The description has no place for the address of the other kinds, so a stray one would go
    // unnoticed without this check.
    if (t.tipo != TrechoChat::Tipo::link) {
      EXPECT_EQ(t.endereco, "");
    }
  }
  return d;
}

struct Caso {
  const char* entrada;
  const char* esperado;
};

// The tables differ in length and arrive as plain pointers, so the caller passes the count.
void xConferir(const Caso* casos, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    EXPECT_EQ(xaDescrever(xoSegmentarTextoChat(casos[i].entrada)), casos[i].esperado)
        << "entrada: " << casos[i].entrada;
  }
}

// An opening fence needs a line break after it: "```" alone is text, while "```" and a break open
// an empty block. One language word may follow, with signs such as + # - _ and a dot; a blank or a
// colon in it makes the whole line text. The break next to a fence belongs to neither side, so of
// the two breaks after "antes" one is kept.
TEST(SegmentacaoChat, BlocosDeCodigo) {
  const Caso casos[] = {
      {"", ""},
      {"\n\n\n", "T[\n\n\n]"},
      {"```python\nprint(1)\n  x = 2\n```", "B[print(1)\n  x = 2]"},
      {"```c++\na\n```", "B[a]"},
      {"```c#\na\n```", "B[a]"},
      {"```objective-c\na\n```", "B[a]"},
      {"  ```js_2.x  \na\n   ```  ", "B[a]"},  // fences are read trimmed
      {"```python 3\na\n```", "T[```python 3\na\n```]"},
      {"```py:x\na", "T[```py:x\na]"},
      {"abc\n```", "T[abc\n```]"},  // a fence on the last line
      {"```", "T[```]"},
      {"```\na\nb", "B[a\nb]"},  // never closed: runs to the end
      {"```\n```", "B[]"},       // empty block
      {"```\n", "B[]"},
      {"```\n\n```", "B[]"},
      {"```\n \n```", "B[ ]"},  // content lines stay as they are
      {"antes\n```\ncódigo\n```\ndepois", "T[antes]B[código]T[depois]"},
      {"antes\n\n```\nx\n```\n\ndepois\n", "T[antes\n]B[x]T[\ndepois\n]"},
      {"```\na\n``` \nb", "B[a]T[b]"},
      {"```\na\n````\nb", "B[a\n````\nb]"},  // only exactly three backticks close
      {"```\na\n```\n```\nb\n```", "B[a]B[b]"},
      {"```\n`x` http://a.com\n```", "B[`x` http://a.com]"},  // nothing is looked for inside
  };
  xConferir(casos, std::size(casos));
}

// Code needs a single backtick on each side, something between them and no line break. In "`a``b`"
// the first of the two middle backticks closes "a" and the second opens "b", whereas in "``y``"
// the run comes where code would open and stays text.
TEST(SegmentacaoChat, CodigoEmLinha) {
  const Caso casos[] = {
      {"use `ls -l` aqui", "T[use ]C[ls -l]T[ aqui]"},
      {"`a`", "C[a]"},
      {"`a``b`", "C[a]C[b]"},
      {"x `` y", "T[x `` y]"},        // touching backticks stay text
      {"x ``y`` z", "T[x ``y`` z]"},  // a run never opens code
      {"x ```y``` z", "T[x ```y``` z]"},
      {"um `dois\ntres` quatro", "T[um `dois\ntres` quatro]"},  // no line break inside
      {"só `um", "T[só `um]"},
      {"`a` `", "C[a]T[ `]"},
      {"` `", "C[ ]"},
      {"`http://a.com`", "C[http://a.com]"},  // a link inside code is code
      {"ver http://a.com/x e `y`", "T[ver ]L[http://a.com/x|http://a.com/x]T[ e ]C[y]"},
  };
  xConferir(casos, std::size(casos));
}

TEST(SegmentacaoChat, Links) {
  const Caso casos[] = {
      {"veja https://exemplo.com.br/a_b(c).",
       "T[veja ]L[https://exemplo.com.br/a_b(c)|https://exemplo.com.br/a_b(c)]T[.]"},
      {"(veja https://exemplo.com/x)",
       "T[(veja ]L[https://exemplo.com/x|https://exemplo.com/x]T[)]"},
      {"https://a.com/x))", "L[https://a.com/x|https://a.com/x]T[))]"},
      {"https://a.com/(x))", "L[https://a.com/(x)|https://a.com/(x)]T[)]"},
      {"https://a.com/x?!.,;:", "L[https://a.com/x|https://a.com/x]T[?!.,;:]"},
      {"https://a.com/x.)", "L[https://a.com/x|https://a.com/x]T[.)]"},
      {"www.exemplo.com/caminho", "L[www.exemplo.com/caminho|https://www.exemplo.com/caminho]"},
      {"WWW.Exemplo.COM", "L[WWW.Exemplo.COM|https://WWW.Exemplo.COM]"},
      {"HTTPS://EXEMPLO.COM", "L[HTTPS://EXEMPLO.COM|HTTPS://EXEMPLO.COM]"},
      {"www.com", "T[www.com]"},
      {"www.com/x", "T[www.com/x]"},
      {"www.", "T[www.]"},
      {"ana@www.exemplo.com", "T[ana@www.exemplo.com]"},
      {"xwww.exemplo.com", "T[xwww.exemplo.com]"},
      {"xhttps://exemplo.com", "T[xhttps://exemplo.com]"},
      {"9http://exemplo.com", "T[9http://exemplo.com]"},
      {"a.http://b.com a/http://b.com a:http://b.com a-www.b.com a_www.b.com",
       "T[a.http://b.com a/http://b.com a:http://b.com a-www.b.com a_www.b.com]"},
      // "]" and "'" are neither ends nor trimmed: such a host is refused.
      {"(http://a.com) [https://b.com] 'www.c.com'",
       "T[(]L[http://a.com|http://a.com]T[) [https://b.com] 'www.c.com']"},
      {"<https://a.com>", "T[<]L[https://a.com|https://a.com]T[>]"},
      {"\"https://a.com\"", "T[\"]L[https://a.com|https://a.com]T[\"]"},
      {"https://a.com\thttps://b.com",
       "L[https://a.com|https://a.com]T[\t]L[https://b.com|https://b.com]"},
      {"https://ação.com.br/x", "T[https://ação.com.br/x]"},
      {"https://a.com/ação", "L[https://a.com/ação|https://a.com/ação]"},
      {"https://usuario@a.com/", "T[https://usuario@a.com/]"},
      {"https://a.com:0/", "T[https://a.com:0/]"},
      {"https://a.com:8080/x", "L[https://a.com:8080/x|https://a.com:8080/x]"},
      {"http://localhost:8080", "T[http://localhost:8080]"},
      {"http://[::1]/", "T[http://[::1]/]"},
      {"http://192.168.0.1/adm", "L[http://192.168.0.1/adm|http://192.168.0.1/adm]"},
      {"http://", "T[http://]"},
      {"https://", "T[https://]"},
      // A refused address stays text and nothing is looked for inside it.
      {"https://a@www.b.com/", "T[https://a@www.b.com/]"},
      {"https://x/https://a.com", "T[https://x/https://a.com]"},
      {"https://a.com/https://b.com", "L[https://a.com/https://b.com|https://a.com/https://b.com]"},
      {"ver:\nwww.a.com\nhttp://b.com",
       "T[ver:\n]L[www.a.com|https://www.a.com]T[\n]L[http://b.com|http://b.com]"},
  };
  xConferir(casos, std::size(casos));
}

TEST(SegmentacaoChat, PedacosDeTextoNuncaVaziosNemSeguidos) {
  const auto trechos = xoSegmentarTextoChat("a `b` c http://d.com e\n```\nf\n```\ng `h`");
  // With an empty result the loop below would check nothing and still pass.
  ASSERT_FALSE(trechos.empty());
  for (std::size_t i = 0; i < trechos.size(); ++i) {
    if (trechos[i].tipo == TrechoChat::Tipo::texto) {
      EXPECT_FALSE(trechos[i].texto.empty());
      // The first piece has no predecessor to compare with. Neighbouring text must be joined into
      // one piece, as when a parenthesis trimmed from a link is followed by a refused address.
      if (i > 0) {
        EXPECT_NE(trechos[i - 1].tipo, TrechoChat::Tipo::texto);
      }
    }
  }
  EXPECT_EQ(xaDescrever(trechos), "T[a ]C[b]T[ c ]L[http://d.com|http://d.com]T[ e]B[f]T[g ]C[h]");
}

}  // namespace
}  // namespace vantor
