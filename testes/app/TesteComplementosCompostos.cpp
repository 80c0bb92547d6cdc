#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/ComplementosCompostos.h"

namespace vantor {
namespace {

// A part that records what reached it and answers the two questions as told.
class Parte : public ComplementosJanela {
 public:
  Parte(std::string nome, std::vector<std::string>& ordem, bool temChat, bool temAvaliacao)
      : nome(std::move(nome)), ordem(ordem), temChat(temChat), temAvaliacao(temAvaliacao) {}
  void xTiqueVoz(std::int64_t agora) override {
    ordem.push_back(nome + ":tique" + std::to_string(agora));
  }
  bool xlAoErroChat(const std::string&) override {
    ordem.push_back(nome + ":erroChat");
    return temChat;
  }
  bool xlRemoverAvaliacao(std::int64_t) override {
    ordem.push_back(nome + ":avaliacao");
    return temAvaliacao;
  }

 private:
  std::string nome;
  std::vector<std::string>& ordem;
  bool temChat;
  bool temAvaliacao;
};

TEST(ComplementosCompostos, CadaParteRecebeNaOrdemEAsPerguntasValemSeAlgumaResponde) {
  std::vector<std::string> ordem;
  ComplementosCompostos partes;
  EXPECT_FALSE(partes.xlAoErroChat("x"));  // none: nobody has a chat window
  partes.xAdicionar(std::make_unique<Parte>("a", ordem, true, false));
  partes.xAdicionar(nullptr);  // an absent part is not kept
  partes.xAdicionar(std::make_unique<Parte>("b", ordem, false, false));
  EXPECT_EQ(partes.xnQuantas(), 2u);

  partes.xTiqueVoz(7);
  // Every part hears the question even when an earlier one answered it.
  EXPECT_TRUE(partes.xlAoErroChat("chatFechado"));
  EXPECT_FALSE(partes.xlRemoverAvaliacao(3));
  partes.xAbrirChat();  // a default that does nothing
  EXPECT_EQ(ordem, (std::vector<std::string>{"a:tique7", "b:tique7", "a:erroChat", "b:erroChat",
                                             "a:avaliacao", "b:avaliacao"}));
}

}  // namespace
}  // namespace vantor
