/*
 * Checks the rules a version descriptor must pass before anything is downloaded: component names,
 * file names, and the JSON read by xlLerPacote. Two helpers put the JSON together from raw text,
 * so a test can insert a wrong type or an extra key at one place and leave the rest valid. The
 * reader returns false and sets a message on refusal, and the tests compare that message exactly,
 * since it tells at which stage the descriptor was turned down.
 */
#include "contratante/AtualizacaoVantor.h"
#include "contratante/ServicosVantor.h"

#include <gtest/gtest.h>

#include <string>

namespace vantor::contratante {
namespace {

// The length of a SHA-256 in hexadecimal, in lower case, which the reader requires.
const std::string kHash(64, 'a');
const std::string kInvalida = "lista de arquivos da versão inválida";

// The size goes in unquoted and as given, so a test can pass "5.0", a quoted text or a number
// above 64 bits. `extra` follows the hash and must bring its own leading comma.
std::string xaArquivo(const std::string& id, const std::string& nome, const std::string& tamanho,
                      const std::string& extra = "", const std::string& destino = "pirel") {
  return R"({"id":")" + id + R"(","nome":")" + nome + R"(","destino":")" + destino +
         R"(","tamanho":)" + tamanho + R"(,"sha256":")" + kHash + "\"" + extra + "}";
}

// `topo` replaces all members before "arquivos", so a test that changes it must write "sistema"
// again.
std::string xaPacote(const std::string& arquivos,
                     const std::string& topo = R"("sistema":"pirel")") {
  return "{" + topo + R"(,"arquivos":[)" + arquivos + "]}";
}

TEST(Componentes, NomesERegras) {
  EXPECT_TRUE(xlComponenteValido("nodra"));
  EXPECT_FALSE(xlComponenteValido("Pirel"));
  EXPECT_FALSE(xlComponenteValido(""));
  EXPECT_EQ(xaNomeComponente("quiso"), "Quiso");
  // Ids are matched with their case: "Pirel" is not a known id and comes back unchanged, like any
  // other unknown text.
  EXPECT_EQ(xaNomeComponente("Pirel"), "Pirel");
  EXPECT_EQ(xaNomeComponente("outro coisa"), "outro coisa");
  EXPECT_EQ(vantor::xaNomeComponenteVersao("ferlo"), "Ferlo");
  EXPECT_TRUE(xlPrecisaQuorvaneParado("nodra"));
  EXPECT_FALSE(xlPrecisaQuorvaneParado("pirel"));
  EXPECT_FALSE(xlPrecisaQuorvaneParado("Nodra"));
  EXPECT_TRUE(xlDestinoValido("pirel", "pirel"));
  // A valid component is still refused as the destination of another system's package. The next
  // line shows that equal names are not enough either: the system must be a known one.
  EXPECT_FALSE(xlDestinoValido("pirel", "ferlo"));
  EXPECT_FALSE(xlDestinoValido("x", "x"));
}

TEST(Componentes, NomeDeArquivoDeVersao) {
  struct Caso {
    std::string nome;
    bool valido;
  };
  // The length limit lies between 100 and 101. A hyphen or dot may stand inside the name but not
  // first, and two dots in a row are refused anywhere.
  const Caso casos[] = {
      {"a-b.exe", true},
      {"A_1.cfg", true},
      {"x", true},
      {std::string(100, 'a'), true},
      {std::string(101, 'a'), false},
      {"", false},
      {"-a", false},
      {".a", false},
      {"a..b", false},
      {"a b", false},
      {"a\\b", false},
      {"a/b", false},
      {"a:b", false},
      {"\xC3\xA7.txt", false},
      {"_x-1.2", true},
  };
  for (const auto& c : casos) EXPECT_EQ(xlNomeArquivoVersaoValido(c.nome), c.valido) << c.nome;
}

TEST(PacoteVersao, LeDescritorValido) {
  // The second size is the largest 64-bit value: it can be read as a number, so the refusal comes
  // from the size limit and not from the format.
  const std::string texto =
      xaPacote(xaArquivo("a1", "pirel.exe", "10", R"(,"zip":true,"outra":1)") + "," +
                   xaArquivo("b-2", "pirel.cfg", "18446744073709551615"),
               R"("sistema":"pirel","versao":"2.0","desconhecida":[1])");
  PacoteVersao pacote;
  std::string erro = "intacto";
  // The second file alone is far above the limit.
  EXPECT_FALSE(xlLerPacote(texto, "pirel", pacote, erro));
  EXPECT_EQ(erro, "versão nova grande demais");

  const std::string certo =
      xaPacote(xaArquivo("a1", "pirel.exe", "10", R"(,"zip":true,"outra":1)") + "," +
                   xaArquivo("b-2", "pirel.cfg", "5"),
               R"("sistema":"pirel","versao":"2.0","desconhecida":[1])");
  // Set again because the refused read above changed it; a successful read must leave the message
  // alone.
  erro = "intacto";
  ASSERT_TRUE(xlLerPacote(certo, "pirel", pacote, erro));
  EXPECT_EQ(erro, "intacto");
  EXPECT_EQ(pacote.sistema, "pirel");
  EXPECT_EQ(pacote.versao, "2.0");
  ASSERT_EQ(pacote.arquivos.size(), 2u);
  EXPECT_EQ(pacote.arquivos[0].id, "a1");
  EXPECT_TRUE(pacote.arquivos[0].zip);
  EXPECT_EQ(pacote.arquivos[0].tamanho, 10u);
  EXPECT_EQ(pacote.arquivos[0].destino, "pirel");
  EXPECT_EQ(pacote.arquivos[0].sha256, kHash);
  EXPECT_FALSE(pacote.arquivos[1].zip);  // absent "zip" reads as false
  EXPECT_EQ(pacote.arquivos[1].nome, "pirel.cfg");
}

TEST(PacoteVersao, RecusaDescritoresInvalidos) {
  struct Caso {
    const char* descricao;
    std::string texto;
    std::string erro;
  };
  // Valid by itself, so each case built on it fails only for the part it changes.
  const std::string um = xaArquivo("a", "p.exe", "1");
  // The message shows how far the reading got. A size that is not a whole 64-bit number gives the
  // plain text, while a file that breaks a later rule has its name added in parentheses. These
  // stay empty when the name is missing or is not text.
  const Caso casos[] = {
      {"not JSON", "{sistema", kInvalida},
      {"comment", "/*x*/" + xaPacote(um), kInvalida},
      {"array root", "[" + xaPacote(um) + "]", kInvalida},
      {"display name as id", xaPacote(um, R"("sistema":"Pirel")"), kInvalida},
      {"sistema absent", R"({"arquivos":[)" + um + "]}", kInvalida},
      {"no arquivos", R"({"sistema":"pirel"})", kInvalida},
      {"arquivos not array", R"({"sistema":"pirel","arquivos":{}})", kInvalida},
      {"empty list", xaPacote(""), "a versão nova veio sem arquivos"},
      {"size 0", xaPacote(xaArquivo("a", "p.exe", "0")), kInvalida + " (p.exe)"},
      {"size fraction", xaPacote(xaArquivo("a", "p.exe", "5.0")), kInvalida},
      {"size negative", xaPacote(xaArquivo("a", "p.exe", "-1")), kInvalida},
      {"size text", xaPacote(xaArquivo("a", "p.exe", "\"5\"")), kInvalida},
      {"size exponent", xaPacote(xaArquivo("a", "p.exe", "1e3")), kInvalida},
      {"size above 64 bits", xaPacote(xaArquivo("a", "p.exe", "18446744073709551616")), kInvalida},
      {"element not object", xaPacote("1"), kInvalida},
      {"repeated id", xaPacote(um + "," + xaArquivo("a", "q.exe", "1")), kInvalida + " (q.exe)"},
      {"other destination", xaPacote(xaArquivo("a", "p.exe", "1", "", "ferlo")),
       kInvalida + " (p.exe)"},
      {"bad name", xaPacote(xaArquivo("a", "-p.exe", "1")), kInvalida + " (-p.exe)"},
      {"id of 41", xaPacote(xaArquivo(std::string(41, 'a'), "p", "1")), kInvalida + " (p)"},
      {"id upper case", xaPacote(xaArquivo("A", "p", "1")), kInvalida + " (p)"},
      {"id empty", xaPacote(xaArquivo("", "p", "1")), kInvalida + " (p)"},
      {"hash upper case",
       xaPacote(R"({"id":"a","nome":"p","destino":"pirel","tamanho":1,"sha256":")" +
                std::string(64, 'A') + "\"}"),
       kInvalida + " (p)"},
      {"missing name",
       xaPacote(R"({"id":"a","destino":"pirel","tamanho":1,"sha256":")" + kHash + "\"}"),
       kInvalida + " ()"},
      // Keys of another JSON type are refused like any other invalid value.
      {"sistema not text", xaPacote(um, R"("sistema":1)"), kInvalida},
      {"versao not text", xaPacote(um, R"("sistema":"pirel","versao":2)"), kInvalida},
      {"zip not boolean", xaPacote(xaArquivo("a", "p.exe", "1", R"(,"zip":"sim")")),
       kInvalida + " (p.exe)"},
      {"id not text",
       xaPacote(R"({"id":7,"nome":"p","destino":"pirel","tamanho":1,"sha256":")" + kHash + "\"}"),
       kInvalida + " (p)"},
      {"name not text",
       xaPacote(R"({"id":"a","nome":[],"destino":"pirel","tamanho":1,"sha256":")" + kHash + "\"}"),
       kInvalida + " ()"},
      {"destino null",
       xaPacote(R"({"id":"a","nome":"p","destino":null,"tamanho":1,"sha256":")" + kHash + "\"}"),
       kInvalida + " (p)"},
      {"hash not text",
       xaPacote(R"({"id":"a","nome":"p","destino":"pirel","tamanho":1,"sha256":false})"),
       kInvalida + " (p)"},
      // A line break in the version would split a manifest line.
      {"control in versao", xaPacote(um, R"("sistema":"pirel","versao":"1\nestado=completa")"),
       kInvalida},
      {"invalid UTF-8", xaPacote(um, "\"sistema\":\"pirel\",\"versao\":\"\xFF\""), kInvalida},
  };
  // Package and message are new in each round, so nothing left by one case can satisfy the next.
  for (const auto& c : casos) {
    PacoteVersao pacote;
    std::string erro;
    EXPECT_FALSE(xlLerPacote(c.texto, "pirel", pacote, erro)) << c.descricao;
    EXPECT_EQ(erro, c.erro) << c.descricao;
  }
}

TEST(PacoteVersao, LimitesDeTamanhoIdEVersao) {
  PacoteVersao pacote;
  std::string erro;
  // Exactly 600 MiB in two files passes; one byte more does not.
  EXPECT_TRUE(
      xlLerPacote(xaPacote(xaArquivo("a", "p", "629145599") + "," + xaArquivo("b", "q", "1")),
                  "pirel", pacote, erro));
  // 600 times 1024 times 1024 is 629145600. The sizes above, 629145599 and 1, meet it exactly;
  // these exceed it by one.
  EXPECT_FALSE(
      xlLerPacote(xaPacote(xaArquivo("a", "p", "629145600") + "," + xaArquivo("b", "q", "1")),
                  "pirel", pacote, erro));
  EXPECT_EQ(erro, "versão nova grande demais");
  // Sizes whose plain 64-bit sum would wrap to a small number.
  erro.clear();
  // Added in 64 bits, 18446744073709551615 and 2 would give 1, far below the limit, so the sum has
  // to be checked before it can wrap.
  EXPECT_FALSE(xlLerPacote(
      xaPacote(xaArquivo("a", "p", "18446744073709551615") + "," + xaArquivo("b", "q", "2")),
      "pirel", pacote, erro));
  EXPECT_EQ(erro, "versão nova grande demais");

  // The longest id accepted; the table of refusals has the one of 41.
  EXPECT_TRUE(
      xlLerPacote(xaPacote(xaArquivo(std::string(40, 'z'), "p", "1")), "pirel", pacote, erro));

  // A version text that is too long is cut to 200 bytes and does not refuse the package.
  const std::string longa(250, 'v');
  ASSERT_TRUE(xlLerPacote(
      xaPacote(xaArquivo("a", "p", "1"), R"("sistema":"pirel","versao":")" + longa + "\""), "pirel",
      pacote, erro));
  EXPECT_EQ(pacote.versao, std::string(200, 'v'));
  // A cut never splits a character: 199 ASCII bytes then "ç" keeps 199 bytes.
  ASSERT_TRUE(xlLerPacote(
      xaPacote(xaArquivo("a", "p", "1"),
               R"("sistema":"pirel","versao":")" + std::string(199, 'v') + "\xC3\xA7xx\""),
      "pirel", pacote, erro));
  // The two bytes of "ç" are the 200th and 201st, so a plain cut at 200 would keep half of it and
  // leave invalid UTF-8.
  EXPECT_EQ(pacote.versao, std::string(199, 'v'));
}

}  // namespace
}  // namespace vantor::contratante
