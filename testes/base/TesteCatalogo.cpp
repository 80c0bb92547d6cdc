/*
 * Checks how a catalogue of systems and their backup modalities is read from text, queried, and
 * used to accept backup file names and filter the systems a client has. Most tests run a table of
 * cases through one reader or query, printing the failing text or id. The readers return whether
 * the text was valid and fill an output argument, which the tests load with old values first so
 * that leftovers show. Some tests use the compiled catalogue and others build their own from
 * literal rows, so a change to the compiled rows breaks only the tests that name them.
 */
#include "base/Catalogo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vantor {
namespace {

// Builds "s0,s1,..." with the given number of distinct ids, then appends extra as it stands. The
// caller supplies the comma in extra, as in ",s3", which adds a repeated id to the list.
std::string xaIdsTeste(int quantidade, const std::string& extra = "") {
  std::string texto;
  for (int i = 0; i < quantidade; ++i) {
    // The comma goes in only once there is text before it; a leading comma would make the list
    // invalid, as the ",pirel" case shows.
    if (!texto.empty()) texto += ',';
    texto += 's' + std::to_string(i);
  }
  return texto + extra;
}

TEST(Catalogo, CatalogoCompilado) {
  const Catalogo compilado = xoCatalogoCompilado();
  const std::vector<SistemaContratante>& catalogo = compilado.xoSistemas();
  // ASSERT rather than EXPECT, since the lines below index the vector and would read past its end
  // if a row were missing.
  ASSERT_EQ(catalogo.size(), 2u);
  EXPECT_EQ(catalogo[0].id, "pirel");
  EXPECT_EQ(catalogo[0].nome, "Pirel");
  ASSERT_EQ(catalogo[0].modalidades.size(), 3u);
  EXPECT_EQ(catalogo[0].modalidades[0].id, "madrugada");
  EXPECT_EQ(catalogo[0].modalidades[0].rotulo, "Madrugada");
  EXPECT_EQ(catalogo[0].modalidades[2].id, "img");
  EXPECT_EQ(catalogo[0].modalidades[2].rotulo, "Imagens");
  EXPECT_EQ(catalogo[1].id, "ferlo");
  EXPECT_EQ(catalogo[1].nome, "Ferlo");
  ASSERT_EQ(catalogo[1].modalidades.size(), 2u);
  EXPECT_EQ(catalogo[1].modalidades[1].id, "agora");
  const Catalogo copia = compilado;
  EXPECT_EQ(&copia.xoSistemas(), &catalogo);  // copies share the rows
  // The lookup returns the address of the row in the shared vector, not of a copy, and null when
  // no id matches exactly, case included.
  EXPECT_EQ(compilado.xoSistema("ferlo"), &catalogo[1]);
  EXPECT_EQ(compilado.xoSistema("Ferlo"), nullptr);
}

TEST(Catalogo, LerModalidades) {
  // The longest label accepted: the case with one more 'r', 121 in all, is refused.
  const std::string rotulo120(120, 'r');
  // Eight modalities are the most a text can hold, so adding "|a9:I" to this one makes the whole
  // text invalid.
  const std::string oito = "a1:A|a2:B|a3:C|a4:D|a5:E|a6:F|a7:G|a8:H";
  struct Caso {
    std::string texto;
    bool valido;
    std::vector<std::pair<std::string, std::string>> esperado;
  };
  // Blanks are trimmed around a label but not around an id: "img: \t Imagens do dia \r\n" gives
  // "Imagens do dia", while " agora:Agora" is refused. A tab inside a label is refused too, and
  // one bad or repeated entry rejects the whole text, with no partial result.
  const Caso casos[] = {
      {"", true, {}},
      {"madrugada:Madrugada|agora:Agora", true, {{"madrugada", "Madrugada"}, {"agora", "Agora"}}},
      {"img: \t Imagens do dia \r\n", true, {{"img", "Imagens do dia"}}},
      {"m2:" + rotulo120, true, {{"m2", rotulo120}}},
      {"fim:Fim de m\xC3\xAAs", true, {{"fim", "Fim de m\xC3\xAAs"}}},
      {oito,
       true,
       {{"a1", "A"},
        {"a2", "B"},
        {"a3", "C"},
        {"a4", "D"},
        {"a5", "E"},
        {"a6", "F"},
        {"a7", "G"},
        {"a8", "H"}}},
      {oito + "|a9:I", false, {}},
      {"agora:Agora|agora:De novo", false, {}},
      {"agora:Agora|", false, {}},
      {"|agora:Agora", false, {}},
      {"agora:Agora||img:Imagens", false, {}},
      {"a:Curto", false, {}},
      {" agora:Agora", false, {}},
      {"Agora:Agora", false, {}},
      {"agora", false, {}},
      {"agora:", false, {}},
      {"agora:   ", false, {}},
      {"m2:" + rotulo120 + "r", false, {}},
      {"agora:Agora:Já", false, {}},
      {"agora:<b>Agora", false, {}},
      {"agora:Ag>ora", false, {}},
      {"agora:\"Agora\"", false, {}},
      {"agora:Ago\\ra", false, {}},
      {"agora:Ago\tra", false, {}},
      {"agora:Ago\x7Fra", false, {}},
  };
  for (const Caso& caso : casos) {
    // Starts with an old entry, so that a valid text must replace the list rather than add to it,
    // and a refused one must leave it empty.
    std::vector<ModalidadeBackup> saida = {{"velho", "Velho"}};
    EXPECT_EQ(xlLerModalidades(caso.texto, saida), caso.valido) << caso.texto;
    std::vector<std::pair<std::string, std::string>> obtido;
    for (const ModalidadeBackup& m : saida) obtido.emplace_back(m.id, m.rotulo);
    EXPECT_EQ(obtido, caso.esperado) << caso.texto;
  }
}

TEST(Catalogo, LerSistemasClienteETextoDeVolta) {
  struct Caso {
    std::string texto;
    bool valido;
    bool restrito;
    std::vector<std::string> ids;
    std::string textoDeVolta;
  };
  // Repeats are merged, keeping the first position: "pirel,ferlo,pirel" gives pirel, ferlo. The
  // limit of 20 counts entries before merging, so twenty ids plus ",s3" are refused though only 20
  // are distinct. "*" and "-" are valid only when alone.
  const Caso casos[] = {
      {"", true, false, {}, "*"},
      {"*", true, false, {}, "*"},
      {"-", true, true, {}, "-"},
      {"pirel", true, true, {"pirel"}, "pirel"},
      {"pirel,ferlo,pirel", true, true, {"pirel", "ferlo"}, "pirel,ferlo"},
      {"ferlo,pirel", true, true, {"ferlo", "pirel"}, "ferlo,pirel"},
      {"novo1,pirel", true, true, {"novo1", "pirel"}, "novo1,pirel"},
      {xaIdsTeste(20), true, true, {}, xaIdsTeste(20)},
      {xaIdsTeste(21), false, false, {}, "*"},
      {xaIdsTeste(20, ",s3"), false, false, {}, "*"},
      {",pirel", false, false, {}, "*"},
      {"pirel,", false, false, {}, "*"},
      {"pirel,,ferlo", false, false, {}, "*"},
      {"pirel, ferlo", false, false, {}, "*"},
      {"Pirel", false, false, {}, "*"},
      {"p", false, false, {}, "*"},
      {"*,pirel", false, false, {}, "*"},
      {"-,pirel", false, false, {}, "*"},
      {"--", false, false, {}, "*"},
      {" ", false, false, {}, "*"},
  };
  for (const Caso& caso : casos) {
    SistemasCliente saida;
    // Starts restricted with an old id, because a refused text must reset both fields to the
    // unrestricted value. That is the same value "*" gives, so only the return value tells the two
    // apart.
    saida.restrito = true;
    saida.ids = {"velho"};
    EXPECT_EQ(xlLerSistemasCliente(caso.texto, saida), caso.valido) << caso.texto;
    EXPECT_EQ(saida.restrito, caso.restrito) << caso.texto;
    // The row with twenty ids leaves its list empty in the table; its ids are checked by count,
    // first and last after the loop.
    if (caso.texto != xaIdsTeste(20)) {
      EXPECT_EQ(saida.ids, caso.ids) << caso.texto;
    }
    // An empty list is written in two ways: "*" when unrestricted and "-" when restricted. Writing
    // both alike would turn a client with no systems into one with all of them.
    EXPECT_EQ(xaTextoSistemasCliente(saida), caso.textoDeVolta) << caso.texto;

    // The text form reads back as the same value.
    SistemasCliente relido;
    EXPECT_TRUE(xlLerSistemasCliente(xaTextoSistemasCliente(saida), relido)) << caso.texto;
    EXPECT_EQ(relido.restrito, saida.restrito) << caso.texto;
    EXPECT_EQ(relido.ids, saida.ids) << caso.texto;
  }
  SistemasCliente vinte;
  ASSERT_TRUE(xlLerSistemasCliente(xaIdsTeste(20), vinte));
  EXPECT_EQ(vinte.ids.size(), 20u);
  EXPECT_EQ(vinte.ids.front(), "s0");
  EXPECT_EQ(vinte.ids.back(), "s19");
}

TEST(Catalogo, ConsultasPorIdEModalidade) {
  const Catalogo catalogo = xoCatalogoCompilado();
  struct Caso {
    std::string sistema;
    std::string modalidade;
    bool valida;
    std::string rotulo;
  };
  // A label query that finds nothing gives back the modality id it was asked for, so "ferlo" with
  // "img" yields "img" and not "Imagens", which belongs to pirel. An empty modality is not valid
  // for ferlo, which has modalities.
  const Caso casos[] = {
      {"pirel", "img", true, "Imagens"},  {"pirel", "madrugada", true, "Madrugada"},
      {"ferlo", "agora", true, "Agora"},  {"ferlo", "img", false, "img"},
      {"ferlo", "", false, ""},           {"pirel", "Img", false, "Img"},
      {"melvo", "agora", false, "agora"}, {"melvo", "", false, ""},
      {"Pirel", "img", false, "img"},
  };
  for (const Caso& caso : casos) {
    EXPECT_EQ(catalogo.xlModalidadeValida(caso.sistema, caso.modalidade), caso.valida)
        << caso.sistema << "/" << caso.modalidade;
    EXPECT_EQ(catalogo.xaRotuloModalidade(caso.sistema, caso.modalidade), caso.rotulo)
        << caso.sistema << "/" << caso.modalidade;
  }

  EXPECT_EQ(catalogo.xaNomeSistema("pirel"), "Pirel");
  EXPECT_EQ(catalogo.xaNomeSistema("ferlo"), "Ferlo");
  EXPECT_EQ(catalogo.xaNomeSistema("melvo"), "melvo");
  EXPECT_EQ(catalogo.xaNomeSistema(""), "");

  for (const char* id : {"pirel", "ferlo"}) EXPECT_TRUE(catalogo.xlSistemaValido(id)) << id;
  for (const char* id : {"Pirel", " pirel", "pirel ", "melvo", "", "pire"}) {
    EXPECT_FALSE(catalogo.xlSistemaValido(id)) << id;
  }
  // Six bytes, the last a NUL. A comparison that stopped at the NUL, as C strings do, would take
  // this for "pirel".
  EXPECT_FALSE(catalogo.xlSistemaValido(std::string("pirel\0", 6)));
}

TEST(Catalogo, NomeArquivoBackup) {
  // Twenty bytes: a hyphen, eight digits, a hyphen, six digits and ".zip". The length cases below
  // count on this size.
  const std::string cauda = "-20240131-235959.zip";
  // A test catalogue with a system without backup modalities.
  const Catalogo teste(
      {{"pirel", "Pirel", "madrugada:Madrugada|img:Imagens|a1:Um"}, {"banco", "Banco", ""}});
  struct Caso {
    std::string nome;
    bool valido;
  };
  // The date and time are checked by shape, not as a calendar date, so all zeros pass.
  // "2024013-1235959" has the right total length but its hyphen is one place early, so it is
  // refused.
  const Caso casos[] = {
      {"pirel-img" + cauda, true},
      {"pirel-madrugada" + cauda, true},
      {"pirel-a1-00000000-000000.zip", true},  // any digits
      {"pirel-img-20240131-235959.ZIP", false},
      {"pirel-img-2024013-1235959.zip", false},
      {"pirel-img-2024013-235959.zip", false},
      {"pirel-img-20240131_235959.zip", false},
      {"pirel-img-2024013a-235959.zip", false},
      {"pirel-agora" + cauda, false},  // not one of its modalities
      {"pirel--img" + cauda, false},
      {"pirel-" + cauda, false},
      {"pirel" + cauda, false},  // a system with modalities needs one
      {"banco" + cauda, true},   // a system without modalities takes none
      {"banco-" + cauda, false},
      {"banco-img" + cauda, false},
      {"ferlo-agora" + cauda, false},  // not in this catalogue
      {"x" + cauda, false},
      {cauda, false},
      {cauda.substr(1), false},
      {"../pirel-img" + cauda, false},
      {"pirel-img" + cauda + " ", false},
  };
  for (const Caso& caso : casos) {
    EXPECT_EQ(teste.xlNomeArquivoBackupValido(caso.nome), caso.valido) << caso.nome;
  }

  // Length bounds, with a system id of the right size for each.
  const std::string longo(60, 'b');  // 60 + 20 = 80 bytes
  // Gives an 81-byte name, one over the limit. This id has its own row below, so the refusal can't
  // be put down to a system missing from the rows.
  const std::string longoDemais = longo + "b";
  // The rows take C strings, so longo and longoDemais are named variables declared earlier, which
  // outlive this catalogue.
  const Catalogo limites({{"bb", "B", ""},
                          {"c", "C", ""},
                          {longo.c_str(), "Longo", ""},
                          {longoDemais.c_str(), "Longo demais", ""}});
  EXPECT_TRUE(limites.xlNomeArquivoBackupValido(longo + cauda));
  EXPECT_FALSE(limites.xlNomeArquivoBackupValido(longo + "b" + cauda));
  EXPECT_TRUE(limites.xlNomeArquivoBackupValido("c" + cauda));  // 21 bytes, the shortest
}

// Catalogues of other rows stand on their own: each sees its rows only, and
// the compiled one is untouched.
TEST(Catalogo, CatalogosDeOutrasLinhasSaoIndependentes) {
  const Catalogo externo({{"banco", "Banco de dados", ""}, {"quebrado", "Quebrado", "x:Curto"}});
  EXPECT_TRUE(externo.xlSistemaValido("banco"));
  EXPECT_FALSE(externo.xlSistemaValido("pirel"));
  // For a system without modalities the empty modality is the valid one, the reverse of a system
  // that has some.
  EXPECT_TRUE(externo.xlModalidadeValida("banco", ""));
  EXPECT_FALSE(externo.xlModalidadeValida("banco", "agora"));
  // A row with a bad modality text stays, without modalities.
  ASSERT_NE(externo.xoSistema("quebrado"), nullptr);
  // Its only entry, "x:Curto", has a one-letter id, which the modality reader refuses. The pointer
  // is dereferenced only after the assertion above has ruled out null.
  EXPECT_TRUE(externo.xoSistema("quebrado")->modalidades.empty());
  const Catalogo interno({{"outro", "Outro", "agora:Agora"}});
  EXPECT_EQ(interno.xaNomeSistema("outro"), "Outro");
  EXPECT_FALSE(interno.xlSistemaValido("banco"));
  EXPECT_EQ(externo.xaNomeSistema("banco"), "Banco de dados");
  // An unknown system's name is its id, so lowercase "outro" shows that the row named "Outro" in
  // the other catalogue isn't seen here.
  EXPECT_EQ(externo.xaNomeSistema("outro"), "outro");
  const Catalogo compilado = xoCatalogoCompilado();
  EXPECT_TRUE(compilado.xlSistemaValido("pirel"));
  EXPECT_FALSE(compilado.xlSistemaValido("banco"));
  EXPECT_EQ(compilado.xoSistemas().size(), 2u);
}

TEST(Catalogo, ValorEFiltro) {
  const Catalogo catalogo = xoCatalogoCompilado();
  const SistemasCliente todos;  // the value until one is known: every system
  EXPECT_FALSE(todos.restrito);
  EXPECT_TRUE(todos.ids.empty());

  // Reduces the filtered rows to their ids, in the order the catalogue returns them, so that a
  // plain vector comparison checks both content and order.
  auto xaIdsFiltrados = [&catalogo](const SistemasCliente& sistemas) {
    std::vector<std::string> ids;
    for (const SistemaContratante& s : catalogo.xoSistemasDoCliente(sistemas)) ids.push_back(s.id);
    return ids;
  };
  EXPECT_EQ(xaIdsFiltrados(todos), (std::vector<std::string>{"pirel", "ferlo"}));
  EXPECT_TRUE(catalogo.xlSistemaNoCliente(todos, "pirel"));
  EXPECT_FALSE(catalogo.xlSistemaNoCliente(todos, "melvo"));

  struct Caso {
    std::string texto;
    std::vector<std::string> filtrados;
  };
  const Caso casos[] = {
      {"ferlo,pirel", {"pirel", "ferlo"}},  // catalogue order, not list order
      {"ferlo", {"ferlo"}},
      {"melvo,ferlo", {"ferlo"}},
      {"melvo", {}},
      {"-", {}},
      {"*", {"pirel", "ferlo"}},
  };
  for (const Caso& caso : casos) {
    SistemasCliente valor;
    ASSERT_TRUE(xlLerSistemasCliente(caso.texto, valor)) << caso.texto;
    EXPECT_EQ(xaIdsFiltrados(valor), caso.filtrados) << caso.texto;
    // The single-system query must agree with the filtered list for each id. With "melvo,ferlo",
    // melvo is in the client's value but not in the catalogue, so both leave it out.
    for (const char* id : {"pirel", "ferlo", "melvo"}) {
      const bool esperado =
          std::find(caso.filtrados.begin(), caso.filtrados.end(), id) != caso.filtrados.end();
      EXPECT_EQ(catalogo.xlSistemaNoCliente(valor, id), esperado) << caso.texto << " / " << id;
    }
  }
}

}  // namespace
}  // namespace vantor
