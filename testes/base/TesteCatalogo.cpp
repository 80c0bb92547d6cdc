#include "base/Catalogo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vantor {
namespace {

class Catalogo : public ::testing::Test {};

std::string xaIdsTeste(int quantidade, const std::string& extra = "") {
  std::string texto;
  for (int i = 0; i < quantidade; ++i) {
    if (!texto.empty()) texto += ',';
    texto += 's' + std::to_string(i);
  }
  return texto + extra;
}

TEST_F(Catalogo, CatalogoCompilado) {
  const std::vector<SistemaContratante>& catalogo = xoSistemasContratante();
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
  EXPECT_EQ(&xoSistemasContratante(), &catalogo);  // built once
  EXPECT_EQ(xoSistemaContratante("ferlo"), &catalogo[1]);
  EXPECT_EQ(xoSistemaContratante("Ferlo"), nullptr);
}

TEST_F(Catalogo, LerModalidades) {
  const std::string rotulo120(120, 'r');
  const std::string oito = "a1:A|a2:B|a3:C|a4:D|a5:E|a6:F|a7:G|a8:H";
  struct Caso {
    std::string texto;
    bool valido;
    std::vector<std::pair<std::string, std::string>> esperado;
  };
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
    std::vector<ModalidadeBackup> saida = {{"velho", "Velho"}};
    EXPECT_EQ(xlLerModalidades(caso.texto, saida), caso.valido) << caso.texto;
    std::vector<std::pair<std::string, std::string>> obtido;
    for (const ModalidadeBackup& m : saida) obtido.emplace_back(m.id, m.rotulo);
    EXPECT_EQ(obtido, caso.esperado) << caso.texto;
  }
}

TEST_F(Catalogo, LerSistemasClienteETextoDeVolta) {
  struct Caso {
    std::string texto;
    bool valido;
    bool restrito;
    std::vector<std::string> ids;
    std::string textoDeVolta;
  };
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
    saida.restrito = true;
    saida.ids = {"velho"};
    EXPECT_EQ(xlLerSistemasCliente(caso.texto, saida), caso.valido) << caso.texto;
    EXPECT_EQ(saida.restrito, caso.restrito) << caso.texto;
    if (caso.texto != xaIdsTeste(20)) {
      EXPECT_EQ(saida.ids, caso.ids) << caso.texto;
    }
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

TEST_F(Catalogo, ConsultasPorIdEModalidade) {
  struct Caso {
    std::string sistema;
    std::string modalidade;
    bool valida;
    std::string rotulo;
  };
  const Caso casos[] = {
      {"pirel", "img", true, "Imagens"},  {"pirel", "madrugada", true, "Madrugada"},
      {"ferlo", "agora", true, "Agora"},  {"ferlo", "img", false, "img"},
      {"ferlo", "", false, ""},           {"pirel", "Img", false, "Img"},
      {"melvo", "agora", false, "agora"}, {"melvo", "", false, ""},
      {"Pirel", "img", false, "img"},
  };
  for (const Caso& caso : casos) {
    EXPECT_EQ(xlModalidadeValida(caso.sistema, caso.modalidade), caso.valida)
        << caso.sistema << "/" << caso.modalidade;
    EXPECT_EQ(xaRotuloModalidade(caso.sistema, caso.modalidade), caso.rotulo)
        << caso.sistema << "/" << caso.modalidade;
  }

  EXPECT_EQ(xaNomeSistema("pirel"), "Pirel");
  EXPECT_EQ(xaNomeSistema("ferlo"), "Ferlo");
  EXPECT_EQ(xaNomeSistema("melvo"), "melvo");
  EXPECT_EQ(xaNomeSistema(""), "");

  for (const char* id : {"pirel", "ferlo"}) EXPECT_TRUE(xlSistemaValido(id)) << id;
  for (const char* id : {"Pirel", " pirel", "pirel ", "melvo", "", "pire"}) {
    EXPECT_FALSE(xlSistemaValido(id)) << id;
  }
  EXPECT_FALSE(xlSistemaValido(std::string("pirel\0", 6)));
}

TEST_F(Catalogo, NomeArquivoBackup) {
  const std::string cauda = "-20240131-235959.zip";
  // A test catalogue with a system without backup modalities.
  CatalogoDeTeste teste(
      {{"pirel", "Pirel", "madrugada:Madrugada|img:Imagens|a1:Um"}, {"banco", "Banco", ""}});
  struct Caso {
    std::string nome;
    bool valido;
  };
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
    EXPECT_EQ(xlNomeArquivoBackupValido(caso.nome), caso.valido) << caso.nome;
  }

  // Length bounds, with a system id of the right size for each.
  const std::string longo(60, 'b');  // 60 + 20 = 80 bytes
  CatalogoDeTeste limites({{"bb", "B", ""},
                           {"c", "C", ""},
                           {longo.c_str(), "Longo", ""},
                           {(longo + "b").c_str(), "Longo demais", ""}});
  EXPECT_TRUE(xlNomeArquivoBackupValido(longo + cauda));
  EXPECT_FALSE(xlNomeArquivoBackupValido(longo + "b" + cauda));
  EXPECT_TRUE(xlNomeArquivoBackupValido("c" + cauda));  // 21 bytes, the shortest
}

TEST_F(Catalogo, CatalogoDeTesteSubstituiEDevolve) {
  {
    CatalogoDeTeste externo({{"banco", "Banco de dados", ""}, {"quebrado", "Quebrado", "x:Curto"}});
    EXPECT_TRUE(xlSistemaValido("banco"));
    EXPECT_FALSE(xlSistemaValido("pirel"));
    EXPECT_TRUE(xlModalidadeValida("banco", ""));
    EXPECT_FALSE(xlModalidadeValida("banco", "agora"));
    // A row with a bad modality text stays, without modalities.
    ASSERT_NE(xoSistemaContratante("quebrado"), nullptr);
    EXPECT_TRUE(xoSistemaContratante("quebrado")->modalidades.empty());
    {
      CatalogoDeTeste interno({{"outro", "Outro", "agora:Agora"}});
      EXPECT_EQ(xaNomeSistema("outro"), "Outro");
      EXPECT_FALSE(xlSistemaValido("banco"));
    }
    EXPECT_EQ(xaNomeSistema("banco"), "Banco de dados");
  }
  EXPECT_TRUE(xlSistemaValido("pirel"));
  EXPECT_FALSE(xlSistemaValido("banco"));
  EXPECT_EQ(xoSistemasContratante().size(), 2u);
}

TEST_F(Catalogo, ValorEFiltro) {
  const SistemasCliente todos;  // the value until one is known: every system
  EXPECT_FALSE(todos.restrito);
  EXPECT_TRUE(todos.ids.empty());

  auto xaIdsFiltrados = [](const SistemasCliente& sistemas) {
    std::vector<std::string> ids;
    for (const SistemaContratante& s : xoSistemasDoCliente(sistemas)) ids.push_back(s.id);
    return ids;
  };
  EXPECT_EQ(xaIdsFiltrados(todos), (std::vector<std::string>{"pirel", "ferlo"}));
  EXPECT_TRUE(xlSistemaNoCliente(todos, "pirel"));
  EXPECT_FALSE(xlSistemaNoCliente(todos, "melvo"));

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
    for (const char* id : {"pirel", "ferlo", "melvo"}) {
      const bool esperado =
          std::find(caso.filtrados.begin(), caso.filtrados.end(), id) != caso.filtrados.end();
      EXPECT_EQ(xlSistemaNoCliente(valor, id), esperado) << caso.texto << " / " << id;
    }
  }
}

}  // namespace
}  // namespace vantor
