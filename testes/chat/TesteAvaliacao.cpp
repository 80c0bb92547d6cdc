/*
 * Checks the queue of ratings waiting to be sent, passing the clock in as a plain number so that
 * no test waits for real time. Ratings go in through xlGuardar and are observed through
 * xoParaEnviar, which lists them in queue order for a given now. That read also drops expired
 * entries for good, so the order of reads within a test matters.
 */
#include "chat/Avaliacao.h"

#include <gtest/gtest.h>

#include <climits>

#include "testes/comum/TextoTeste.h"

namespace vantor {
namespace {

// The defaults form an acceptable rating, so a case spells out just the field it is about.
AvaliacaoPendente xoAvaliacao(int64_t chamadoId, int32_t nota = 5, std::string comentario = "",
                              int64_t instante = 0) {
  return AvaliacaoPendente{chamadoId, nota, std::move(comentario), instante};
}

std::vector<int64_t> xoChamados(const std::vector<AvaliacaoPendente>& lista) {
  std::vector<int64_t> ids;
  for (const AvaliacaoPendente& a : lista) ids.push_back(a.chamadoId);
  return ids;
}

using testes::xaRepetir;

TEST(FilaAvaliacoes, RecusaSemMudarAFila) {
  // 4294967296 is one past the largest call id accepted below. The byte FF never occurs in UTF-8,
  // and ED A0 80 would encode the surrogate U+D800, which UTF-8 forbids.
  const struct {
    const char* motivo;
    AvaliacaoPendente avaliacao;
  } casos[] = {
      {"nota 0", xoAvaliacao(10, 0)},
      {"nota 6", xoAvaliacao(10, 6)},
      {"nota negativa", xoAvaliacao(10, -1)},
      {"chamado 0", xoAvaliacao(0)},
      {"chamado negativo", xoAvaliacao(-10)},
      {"chamado 4294967296", xoAvaliacao(4294967296)},
      {"comentario de 501 letras", xoAvaliacao(10, 5, std::string(501, 'a'))},
      {"comentario de 501 letras de dois bytes", xoAvaliacao(10, 5, xaRepetir("ç", 501))},
      {"comentario utf-8 invalido", xoAvaliacao(10, 5, "bom\xFF")},
      {"comentario com surrogate", xoAvaliacao(10, 5, "\xED\xA0\x80")},
  };
  for (const auto& c : casos) {
    FilaAvaliacoes fila;
    ASSERT_TRUE(fila.xlGuardar(xoAvaliacao(10, 3, "antes", 7)));
    EXPECT_FALSE(fila.xlGuardar(c.avaliacao)) << c.motivo;
    // Read at the stored instant, so nothing expires: a wrongly accepted rating would replace the
    // one of call 10 or show up as a second entry.
    const auto lista = fila.xoParaEnviar(7);
    ASSERT_EQ(lista.size(), 1u) << c.motivo;
    EXPECT_EQ(lista[0].nota, 3) << c.motivo;  // the old rating is not replaced
    EXPECT_EQ(lista[0].comentario, "antes") << c.motivo;
  }
}

TEST(FilaAvaliacoes, AceitaOsLimites) {
  FilaAvaliacoes fila;
  EXPECT_TRUE(fila.xlGuardar(xoAvaliacao(1, 1, "")));
  EXPECT_TRUE(fila.xlGuardar(xoAvaliacao(4294967295, 5, std::string(500, 'a'))));
  EXPECT_TRUE(fila.xlGuardar(xoAvaliacao(2, 2, xaRepetir("ç", 500))));  // code points, not bytes
  // Four bytes each: 2000 bytes and 1000 UTF-16 units, yet 500 code points, so the limit counts
  // neither of the former.
  EXPECT_TRUE(fila.xlGuardar(xoAvaliacao(3, 4, xaRepetir("\xF0\x9F\x98\x80", 500))));
  // Order of arrival, not of id.
  EXPECT_EQ(xoChamados(fila.xoParaEnviar(0)), (std::vector<int64_t>{1, 4294967295, 2, 3}));
}

TEST(FilaAvaliacoes, NovaAvaliacaoDoMesmoChamadoSubstituiEVaiParaOFim) {
  FilaAvaliacoes fila;
  ASSERT_TRUE(fila.xlGuardar(xoAvaliacao(10, 2, "ruim", 0)));
  ASSERT_TRUE(fila.xlGuardar(xoAvaliacao(20, 4, "", 0)));
  ASSERT_TRUE(fila.xlGuardar(xoAvaliacao(10, 5, "ótimo", 500)));
  const auto lista = fila.xoParaEnviar(500);
  ASSERT_EQ(xoChamados(lista), (std::vector<int64_t>{20, 10}));
  EXPECT_EQ(lista[1].nota, 5);
  EXPECT_EQ(lista[1].comentario, "ótimo");
  EXPECT_EQ(lista[1].instante, 500);
}

TEST(FilaAvaliacoes, VinteEQuatroHorasAPartirDoInstanteGuardado) {
  FilaAvaliacoes fila;
  ASSERT_TRUE(fila.xlGuardar(xoAvaliacao(1, 5, "", 0)));
  ASSERT_TRUE(fila.xlGuardar(xoAvaliacao(2, 5, "", 1000)));
  EXPECT_EQ(xoChamados(fila.xoParaEnviar(86400000)),
            (std::vector<int64_t>{1, 2}));  // exactly 24 h stays
  EXPECT_EQ(xoChamados(fila.xoParaEnviar(86400000)),
            (std::vector<int64_t>{1, 2}));  // sending removes nothing
  // Call 1 is now 86400001 ms old, one past the limit; call 2, stored at 1000, is 86399001 ms old.
  EXPECT_EQ(xoChamados(fila.xoParaEnviar(86400001)), (std::vector<int64_t>{2}));
  // Gone for good, even if the clock were read earlier again.
  EXPECT_EQ(xoChamados(fila.xoParaEnviar(0)), (std::vector<int64_t>{2}));
  // 86401001 - 1000 = 86400001, so call 2 expires by the same single millisecond.
  EXPECT_EQ(xoChamados(fila.xoParaEnviar(86401001)), (std::vector<int64_t>{}));
}

TEST(FilaAvaliacoes, TemposExtremosNaoTransbordam) {
  FilaAvaliacoes fila;
  ASSERT_TRUE(fila.xlGuardar(xoAvaliacao(1, 5, "", INT64_MIN)));
  ASSERT_TRUE(fila.xlGuardar(xoAvaliacao(2, 5, "", INT64_MAX)));
  ASSERT_TRUE(fila.xlGuardar(xoAvaliacao(3, 5, "", -5)));
  // A time after now (another clock's value) is not old: it stays.
  EXPECT_EQ(xoChamados(fila.xoParaEnviar(INT64_MIN)), (std::vector<int64_t>{1, 2, 3}));
  // Call 3 is exactly 86399995 + 5 = 86400000 ms old and stays. For call 1 the plain subtraction
  // would not fit in 64 bits.
  EXPECT_EQ(xoChamados(fila.xoParaEnviar(86399995)), (std::vector<int64_t>{2, 3}));
  // INT64_MAX + 5 would overflow for call 3, which must still count as old; call 2 has age zero.
  EXPECT_EQ(xoChamados(fila.xoParaEnviar(INT64_MAX)), (std::vector<int64_t>{2}));
}

TEST(FilaAvaliacoes, Remover) {
  FilaAvaliacoes fila;
  ASSERT_TRUE(fila.xlGuardar(xoAvaliacao(10)));
  ASSERT_TRUE(fila.xlGuardar(xoAvaliacao(20)));
  EXPECT_FALSE(fila.xlRemover(30));
  EXPECT_FALSE(fila.xlRemover(0));
  EXPECT_EQ(xoChamados(fila.xoParaEnviar(0)), (std::vector<int64_t>{10, 20}));
  EXPECT_TRUE(fila.xlRemover(10));
  EXPECT_FALSE(fila.xlRemover(10));
  EXPECT_EQ(xoChamados(fila.xoParaEnviar(0)), (std::vector<int64_t>{20}));
}

}  // namespace
}  // namespace vantor
