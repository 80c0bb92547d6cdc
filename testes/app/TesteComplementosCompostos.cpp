#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/sessao/ComplementosCompostos.h"

namespace vantor {
namespace {

// A part that records what reached it and answers the question as told.
class Parte : public ComplementosJanela {
 public:
  Parte(std::string nome, std::vector<std::string>& ordem, bool ocupada)
      : nome(std::move(nome)), ordem(ordem), ocupada(ocupada) {}
  void xTique(std::int64_t agora, bool) override {
    ordem.push_back(nome + ":tique" + std::to_string(agora));
  }
  bool xlOcupado() override {
    ordem.push_back(nome + ":ocupada");
    return ocupada;
  }

 private:
  std::string nome;
  std::vector<std::string>& ordem;
  bool ocupada;
};

TEST(ComplementosCompostos, CadaParteRecebeNaOrdemEAsPerguntasValemSeAlgumaResponde) {
  std::vector<std::string> ordem;
  ComplementosCompostos partes;
  EXPECT_FALSE(partes.xlOcupado());  // none: nobody is busy
  partes.xAdicionar(std::make_unique<Parte>("a", ordem, true));
  partes.xAdicionar(nullptr);  // an absent part is not kept
  partes.xAdicionar(std::make_unique<Parte>("b", ordem, false));
  EXPECT_EQ(partes.xnQuantas(), 2u);

  partes.xTique(7, false);
  // Every part hears the question even when an earlier one answered it.
  EXPECT_TRUE(partes.xlOcupado());
  partes.xAoEsconderJanela();  // a default that does nothing
  EXPECT_EQ(ordem, (std::vector<std::string>{"a:tique7", "b:tique7", "a:ocupada", "b:ocupada"}));
}

}  // namespace
}  // namespace vantor
