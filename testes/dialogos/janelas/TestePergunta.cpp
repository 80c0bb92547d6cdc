// The question box as the user meets it: the real box, answered with the
// keyboard through the X server, modal to its owner's window only, ended by
// the end of the program; and the answering seam window tests use.

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/msgdlg.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <chrono>

#include "dialogos/Pergunta.h"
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

// While a question waits over its window, that window takes no input but
// another window of the program (here a stand-in for a backup request) is
// clicked with the real pointer and answers; ending the open boxes answers
// the question "no" and gives the window back.
TEST(PerguntaReal, SoAJanelaDonaEsperaAResposta) {
  auto* dona =
      new wxFrame(nullptr, wxID_ANY, "Dona da pergunta", wxPoint(40, 40), wxSize(420, 300));
  // A modeless, parentless dialog, as a backup request is.
  auto* outra = new wxDialog(nullptr, wxID_ANY, "Pedido de backup de teste", wxPoint(760, 460),
                             wxSize(320, 160));
  auto* botao = new wxButton(outra, wxID_ANY, "Autorizar");
  int cliques = 0;
  botao->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) { ++cliques; });
  dona->Show();
  outra->Show();
  ASSERT_TRUE(testes::xlEsperarAte([&] {
    return !testes::xoJanelasPorTitulo("Dona da pergunta").empty() &&
           !testes::xoJanelasPorTitulo("Pedido de backup de teste").empty();
  }));

  // Steps taken while the question waits (its loop runs the timer).
  bool donaHabilitada = true;
  int abertos = 0;
  int etapa = 0;
  int rodadas = 0;
  wxTimer passo;
  passo.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    ++rodadas;
    if (etapa == 0) {
      if (testes::xoJanelasPorTitulo("Suporte").empty() && rodadas < 100) return;
      donaHabilitada = dona->IsEnabled();
      abertos = xnDialogosAbertos();
      const wxRect alvo = botao->GetScreenRect();
      wxUIActionSimulator simulador;
      simulador.MouseMove(alvo.GetPosition() + wxPoint(alvo.width / 2, alvo.height / 2));
      simulador.MouseClick();
      etapa = 1;
    } else if (cliques > 0 || rodadas > 200) {
      passo.Stop();
      xEncerrarDialogosAbertos();
    }
  });
  passo.Start(50);
  const bool resposta =
      xlPerguntar(dona, "Deixar o Suporte pronto ao ligar o computador?", "Dá para mudar depois.",
                  "Deixar pronto", "Agora não", false, wxICON_QUESTION);
  passo.Stop();
  EXPECT_FALSE(resposta);
  EXPECT_EQ(abertos, 1);
  EXPECT_FALSE(donaHabilitada);
  EXPECT_EQ(cliques, 1);
  EXPECT_TRUE(dona->IsEnabled());
  EXPECT_EQ(xnDialogosAbertos(), 0);
  EXPECT_TRUE(testes::xlEsperarAte([] { return testes::xoJanelasPorTitulo("Suporte").empty(); }));
  dona->Destroy();
  outra->Destroy();
  testes::xBombearEventos();
}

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
