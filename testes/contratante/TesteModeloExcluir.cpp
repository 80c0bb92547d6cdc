/*
 * Checks how a tree of files and folders becomes a flat list of lines to mark for deletion. The
 * helpers build a small tree by hand, with no disk access, and the model made from it is addressed
 * by line index. Marking a line changes what the summary, the question and the list of chosen
 * paths return, so the second test is one sequence in which each step starts from the marks left
 * before.
 */
#include "contratante/ModeloExcluir.h"

#include <gtest/gtest.h>

namespace vantor::testes {
namespace {

// A reason is what makes the item protected; without one it can be deleted.
ItemArquivo xoArquivo(const std::string& nome, std::uint64_t tamanho,
                      const std::string& motivo = "") {
  ItemArquivo i;
  i.caminho = "/m/" + nome;
  i.nome = nome;
  i.tamanho = tamanho;
  i.dataHora = "05/03/2024 14:07";
  i.protegido = !motivo.empty();
  i.motivo = motivo;
  return i;
}

ItemArquivo xoPasta(const std::string& nome, std::vector<ItemArquivo> filhos,
                    const std::string& motivo = "") {
  ItemArquivo i;
  i.caminho = "/m/" + nome;
  i.nome = nome;
  i.pasta = true;
  // The sum must come before the move below, which empties `filhos`.
  for (const ItemArquivo& f : filhos) i.tamanho += f.tamanho;
  i.filhos = std::move(filhos);
  i.protegido = !motivo.empty();
  i.motivo = motivo;
  return i;
}

// melvo: 2023/ (tem mês recente) { 11/ {a.zip 1536}, 12/ (mês recente) {b.zip} }, vazia/, solto.zip
ListaParaExcluir xoLista() {
  // In pre-order the lines are 0 "2023", 1 "11", 2 a.zip, 3 "12", 4 b.zip, 5 "vazia" and 6
  // solto.zip; the tests use these indexes.
  ListaParaExcluir lista;
  lista.ok = true;
  lista.itens.push_back(
      xoPasta("2023",
              {xoPasta("11", {xoArquivo("a.zip", 1536)}),
               xoPasta("12", {xoArquivo("b.zip", 10, "mês recente")}, "mês recente")},
              "tem mês recente"));
  lista.itens.push_back(xoPasta("vazia", {}));
  lista.itens.push_back(xoArquivo("solto.zip", 0));
  return lista;
}

TEST(ModeloExcluir, LinesInPreOrderWithTheirTexts) {
  const ListaParaExcluir lista = xoLista();
  const ModeloExcluir modelo(lista);
  ASSERT_EQ(modelo.xoLinhas().size(), 7u);
  EXPECT_EQ(modelo.xoLinhas()[0].fim, 5u);
  // The folder adds up 1536 and 10 bytes, protected file included; 1546 bytes still show as 1,5
  // KB.
  EXPECT_EQ(modelo.xaTexto(0), "2023/   1,5 KB   (mantido: tem mês recente)");
  EXPECT_EQ(modelo.xaTexto(2), std::string(12, ' ') + "a.zip   1,5 KB   05/03/2024 14:07");
  EXPECT_EQ(modelo.xaTexto(4),
            std::string(12, ' ') + "b.zip   10 bytes   05/03/2024 14:07   (mantido: mês recente)");
  EXPECT_EQ(modelo.xaTexto(5), "vazia/   (vazia)");
}

TEST(ModeloExcluir, MarkingFollowsTheSubtreeAndProtection) {
  const ListaParaExcluir lista = xoLista();
  ModeloExcluir modelo(lista);
  EXPECT_EQ(modelo.xaResumo(), "Nada marcado.");
  EXPECT_FALSE(modelo.xlPodeExcluir());
  EXPECT_TRUE(modelo.xlMarcar(4, true));  // a protected file: refused, bell
  EXPECT_FALSE(modelo.xlMarcada(4));
  EXPECT_EQ(modelo.xaResumo(), "Nada marcado.");

  EXPECT_TRUE(modelo.xlMarcar(0, true));  // the year: its deletable lines only
  // The year itself, the protected folder "12" and its file stay unmarked; only "11" and a.zip are
  // taken.
  const std::vector<bool> esperado = {false, true, true, false, false, false, false};
  for (std::size_t i = 0; i < esperado.size(); ++i)
    EXPECT_EQ(modelo.xlMarcada(i), esperado[i]) << i;
  EXPECT_EQ(modelo.xaResumo(),
            "Marcados: 1 arquivo(s), 1,5 KB e 1 pasta(s) (saem se ficarem vazias).");
  EXPECT_EQ(modelo.xaPergunta(), "Excluir 1 arquivo(s) (1,5 KB) e 1 pasta(s) vazia(s)?");
  EXPECT_EQ(modelo.xoEscolhidos(), (std::vector<std::string>{"/m/11", "/m/a.zip"}));

  EXPECT_FALSE(modelo.xlMarcar(0, false));  // unchecking clears the whole subtree
  EXPECT_FALSE(modelo.xlMarcada(1) || modelo.xlMarcada(2));
  EXPECT_FALSE(modelo.xlMarcar(2, true));  // a file alone leaves its folder
  EXPECT_FALSE(modelo.xlMarcada(1));
  modelo.xlMarcar(2, false);
  modelo.xlMarcar(5, true);
  EXPECT_EQ(modelo.xaResumo(),
            "Marcados: 0 arquivo(s), 0 bytes e 1 pasta(s) (saem se ficarem vazias).");
  EXPECT_TRUE(modelo.xlPodeExcluir());
  // An index past the last line is ignored and does not count as a refusal.
  EXPECT_FALSE(modelo.xlMarcar(99, true));
}

}  // namespace
}  // namespace vantor::testes
