/*
 * Pins a chat history that keeps messages sorted by id, holds one per id and stores at most 500.
 * Small builders make numbered messages or fill a history with a range, and the tests compare the
 * resulting ids, or the texts where two copies of one id compete. Single additions are tried
 * first, then the replacement of the history by a list from the server.
 */
#include "chat/HistoricoChat.h"

#include <gtest/gtest.h>

namespace vantor {
namespace {

// An empty texto becomes a default such as "item 5", so tests that care which copy survived pass
// their own.
MensagemChat xoItem(int64_t id, const std::string& texto = "") {
  MensagemChat m;
  m.id = id;
  m.chamadoId = 7;
  m.texto = texto.empty() ? "item " + std::to_string(id) : texto;
  return m;
}

std::vector<int64_t> xoIds(const HistoricoChat& h) {
  std::vector<int64_t> ids;
  for (const MensagemChat& m : h.xoItens()) ids.push_back(m.id);
  return ids;
}

// Both ends are included. An ASSERT macro would not compile here, because it returns without a
// value.
HistoricoChat xoHistoricoDe(int64_t primeiro, int64_t ultimo) {
  HistoricoChat h;
  for (int64_t id = primeiro; id <= ultimo; ++id) EXPECT_TRUE(h.xlAdicionar(xoItem(id)));
  return h;
}

TEST(HistoricoChat, OrdenaPorIdEInformaSeFoiParaOFim) {
  HistoricoChat h;
  bool noFim = false;
  ASSERT_TRUE(h.xlAdicionar(xoItem(5), &noFim));
  EXPECT_TRUE(noFim);
  ASSERT_TRUE(h.xlAdicionar(xoItem(3), &noFim));
  EXPECT_FALSE(noFim);
  ASSERT_TRUE(h.xlAdicionar(xoItem(9), &noFim));
  EXPECT_TRUE(noFim);
  ASSERT_TRUE(h.xlAdicionar(xoItem(-4)));  // signed order; no flag asked for
  EXPECT_EQ(xoIds(h), (std::vector<int64_t>{-4, 3, 5, 9}));
}

TEST(HistoricoChat, RepetidoNaoMudaNadaNemAFlag) {
  HistoricoChat h;
  ASSERT_TRUE(h.xlAdicionar(xoItem(5, "primeiro")));
  // The refused addition is tried with the flag at true and at false, so writing either value is
  // caught.
  bool noFim = true;
  EXPECT_FALSE(h.xlAdicionar(xoItem(5, "segundo"), &noFim));
  EXPECT_TRUE(noFim);  // left as the caller set it
  noFim = false;
  EXPECT_FALSE(h.xlAdicionar(xoItem(5, "terceiro"), &noFim));
  EXPECT_FALSE(noFim);
  ASSERT_EQ(h.xoItens().size(), 1u);
  EXPECT_EQ(h.xoItens()[0].texto, "primeiro");  // a received item is never changed
}

TEST(HistoricoChat, LimiteDeQuinhentosMantemOsMaisNovos) {
  HistoricoChat h = xoHistoricoDe(1, 500);
  bool noFim = false;
  ASSERT_TRUE(h.xlAdicionar(xoItem(501), &noFim));
  EXPECT_TRUE(noFim);
  ASSERT_EQ(h.xoItens().size(), 500u);
  EXPECT_EQ(h.xoItens().front().id, 2);
  EXPECT_EQ(h.xoItens().back().id, 501);

  // An item in the middle pushes out the oldest.
  HistoricoChat g = xoHistoricoDe(1, 250);
  // Ids 1 to 250 and 252 to 501 make 500 items with a gap at 251. Filling it drops 1, which leaves
  // 249 items before 251 and puts it at index 249.
  for (int64_t id = 252; id <= 501; ++id) ASSERT_TRUE(g.xlAdicionar(xoItem(id)));
  ASSERT_TRUE(g.xlAdicionar(xoItem(251), &noFim));
  EXPECT_FALSE(noFim);
  EXPECT_EQ(g.xoItens().size(), 500u);
  EXPECT_EQ(g.xoItens().front().id, 2);
  EXPECT_EQ(g.xoItens()[249].id, 251);
}

TEST(HistoricoChat, MaisVelhoQueUmHistoricoCheioEntraESai) {
  HistoricoChat h = xoHistoricoDe(1, 500);
  bool noFim = true;
  // True does not mean that the item stayed: 0 is sorted to the front and is then the one over 500
  // that goes.
  EXPECT_TRUE(h.xlAdicionar(xoItem(0), &noFim));
  EXPECT_FALSE(noFim);
  ASSERT_EQ(h.xoItens().size(), 500u);
  EXPECT_EQ(h.xoItens().front().id, 1);
  EXPECT_EQ(h.xoItens().back().id, 500);
}

// The highest id of the list decides: local items above it stay. With 7 and 8, the local 9 and 10
// stay; an empty list counts as 0, so all three local items do.
TEST(HistoricoChat, SubstituirGuardaSoOsLocaisMaisNovosQueALista) {
  struct Caso {
    const char* nome;
    std::vector<int64_t> lista;
    std::vector<int64_t> esperado;
  };
  const Caso casos[] = {
      {"lista mais velha", {7, 8}, {7, 8, 9, 10}},
      {"lista vazia", {}, {8, 9, 10}},
      {"lista mais nova", {12}, {12}},
      {"ids da lista nao positivos contam como 0", {-3, 0}, {-3, 0, 8, 9, 10}},
      {"repetidos na lista ficam com o primeiro", {9, 9, 2}, {2, 9, 10}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    HistoricoChat h;
    for (int64_t id : {8, 9, 10}) h.xlAdicionar(xoItem(id, "local"));
    std::vector<MensagemChat> lista;
    for (int64_t id : c.lista)
      lista.push_back(xoItem(id, "servidor " + std::to_string(lista.size())));
    h.xSubstituir(lista);
    EXPECT_EQ(xoIds(h), c.esperado);
  }

  // The server's copy wins over the local one, and the first of repeats.
  HistoricoChat h;
  h.xlAdicionar(xoItem(9, "local"));
  h.xlAdicionar(xoItem(10, "local"));
  h.xSubstituir({xoItem(9, "servidor a"), xoItem(9, "servidor b")});
  ASSERT_EQ(xoIds(h), (std::vector<int64_t>{9, 10}));
  EXPECT_EQ(h.xoItens()[0].texto, "servidor a");
  EXPECT_EQ(h.xoItens()[1].texto, "local");
}

TEST(HistoricoChat, SubstituirRespeitaOLimite) {
  HistoricoChat h = xoHistoricoDe(1001, 1010);
  std::vector<MensagemChat> lista;
  for (int64_t id = 1; id <= 600; ++id) lista.push_back(xoItem(id));
  // 600 listed and 10 local items make 610, so the 110 oldest go and 490 listed ones remain beside
  // the local ones.
  h.xSubstituir(lista);
  ASSERT_EQ(h.xoItens().size(), 500u);
  EXPECT_EQ(h.xoItens().front().id, 111);  // 101..600 from the list, then 1001..1010
  EXPECT_EQ(h.xoItens().back().id, 1010);
}

}  // namespace
}  // namespace vantor
