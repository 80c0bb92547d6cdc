// The question box as the user meets it: the real modal box, answered with
// the keyboard through the X server, and the answering seam window tests use.

#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/msgdlg.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <chrono>

#include "app/Pergunta.h"
#include "testes/comum/gui/EsperaGui.h"
#include "testes/comum/gui/JanelasX11.h"
#include "testes/comum/gui/RespostasPerguntas.h"

namespace vantor {
namespace {

// Presses the key on whatever has the focus, every 200 ms, until the modal
// box returned (the box may take a moment to map and take the focus).
class Teclado : public wxTimer {
 public:
  explicit Teclado(int tecla) : tecla(tecla) { Start(200); }
  void Notify() override {
    // Only once the box is mapped and has the focus.
    if (testes::xlFocarJanelaPorTitulo("Suporte")) {
      wxUIActionSimulator simulador;
      simulador.Char(tecla);
    }
    if (++vezes > 50) Stop();
  }

 private:
  int tecla;
  int vezes = 0;
};

struct CasoTecla {
  const char* nome;
  int tecla;
  bool naoPadrao;
  bool esperado;
};

class PerguntaReal : public testing::TestWithParam<CasoTecla> {};

TEST_P(PerguntaReal, TeclaDaResposta) {
  const CasoTecla caso = GetParam();
  Teclado teclado(caso.tecla);
  const bool resposta = xlPerguntar(nullptr, "Fechar e encerrar o atendimento?",
                                    caso.naoPadrao ? "" : "O suporte está conectado.", "Fechar",
                                    "Voltar", caso.naoPadrao, wxICON_WARNING);
  teclado.Stop();
  EXPECT_EQ(resposta, caso.esperado);
}

INSTANTIATE_TEST_SUITE_P(Teclas, PerguntaReal,
                         testing::Values(CasoTecla{"EnterPadraoSim", WXK_RETURN, false, true},
                                         CasoTecla{"EnterComNaoPadrao", WXK_RETURN, true, false},
                                         CasoTecla{"Escape", WXK_ESCAPE, false, false}),
                         [](const testing::TestParamInfo<CasoTecla>& info) {
                           return info.param.nome;
                         });

TEST(PerguntaSeam, RespondeDaFilaEGuardaAsPerguntas) {
  testes::RespostasPerguntas respostas;
  respostas.xResponder(true);
  respostas.xResponder(false);
  EXPECT_TRUE(
      xlPerguntar(nullptr, "Instalar?", "", "Instalar", "Cancelar", false, wxICON_QUESTION));
  EXPECT_FALSE(xlPerguntar(nullptr, "Sair?", "detalhe", "Sair", "Ficar", true, wxICON_WARNING));
  ASSERT_EQ(respostas.xoFeitas().size(), 2u);
  EXPECT_EQ(respostas.xoFeitas()[1].pergunta, "Sair?");
  EXPECT_EQ(respostas.xoFeitas()[1].detalhe, "detalhe");
  EXPECT_EQ(respostas.xoFeitas()[1].nao, "Ficar");
  EXPECT_TRUE(respostas.xoFeitas()[1].naoPadrao);
  EXPECT_EQ(respostas.xoFeitas()[1].estilo, wxICON_WARNING);
}

}  // namespace
}  // namespace vantor
