/*
 * Checks that the attachment validator takes the name of the id's key from its caller and then
 * refuses plain `id`.
 */
#include <gtest/gtest.h>

#include <string>

#include "servidor/ValidacaoJson.h"

using namespace vantor;
using nlohmann::json;

TEST(ValidacaoJson, AnexoComOutraChaveDeId) {
  // The upload answer names the attachment's id "anexoId".
  AnexoChat anexo;
  anexo.id = 9;
  std::string erro;
  ASSERT_TRUE(xlValidarAnexo(
      json::parse(
          R"({"anexoId":5,"nome":"foto.jpg","tamanho":10,"tipo":"image/jpeg","imagem":true,"altura":null})"),
      "anexoId", anexo, erro))
      << erro;
  // The 9 set before is overwritten, and a null `altura` reads as 0.
  EXPECT_EQ(anexo, (AnexoChat{5, "foto.jpg", 10, "image/jpeg", true, 0, 0}));

  // Two faults are present, an unknown key and a missing one; the unknown key is reported.
  EXPECT_FALSE(
      xlValidarAnexo(json::parse(R"({"id":5,"nome":"a","tamanho":1,"tipo":"a/b","imagem":false})"),
                     "anexoId", anexo, erro));
  EXPECT_EQ(erro, "campo não permitido no anexo");
  EXPECT_FALSE(
      xlValidarAnexo(json::parse(R"({"nome":"a","tamanho":1,"tipo":"a/b","imagem":false})"),
                     "anexoId", anexo, erro));
  EXPECT_EQ(erro, "campo obrigatório ausente no anexo: anexoId");
}
