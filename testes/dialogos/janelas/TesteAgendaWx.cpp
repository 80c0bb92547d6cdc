// The program's agenda on the toolkit's event loop: callbacks run in order of
// time and then of scheduling, an interval repeats until cancelled (also from
// its own callback), a cancelled or dropped callback never runs, what is
// due is decided on the agenda's clock, not on the toolkit's timer, and a
// callback that runs a nested event loop (a modal question) does not stop the
// others.

#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/timer.h>

#include <chrono>
#include <memory>
#include <vector>

#include "dialogos/AgendaWx.h"
#include "testes/comum/RelogioTeste.h"
#include "testes/comum/gui/EsperaGui.h"

namespace vantor {
namespace {

using namespace std::chrono_literals;

TEST(AgendaWx, ChamadasNaOrdemDoTempoEDoAgendamento) {
  testes::RelogioTeste relogio;
  std::unique_ptr<Agenda> agenda = xoCriarAgendaWx(relogio);
  std::vector<int> ordem;
  agenda->xnDepois(60, [&] { ordem.push_back(4); });
  agenda->xnDepois(20, [&] { ordem.push_back(1); });
  agenda->xnDepois(20, [&] {
    ordem.push_back(2);
    // Scheduled from a callback: runs in its own turn, before the later one.
    agenda->xnDepois(0, [&] { ordem.push_back(3); });
  });
  relogio.xAvancar(20);
  ASSERT_TRUE(testes::xlEsperarAte([&] { return ordem.size() == 3; }));
  EXPECT_EQ(ordem, (std::vector<int>{1, 2, 3}));
  relogio.xAvancar(40);
  ASSERT_TRUE(testes::xlEsperarAte([&] { return ordem.size() == 4; }));
  EXPECT_EQ(ordem.back(), 4);
}

TEST(AgendaWx, IntervaloRepeteAteSerCanceladoPorSiMesmo) {
  std::unique_ptr<Agenda> agenda = xoCriarAgendaWx(xoRelogioSistema());
  int vezes = 0;
  Agenda::Id id = 0;
  id = agenda->xnACada(5, [&] {
    if (++vezes == 3) agenda->xCancelar(id);
  });
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(testes::xlEsperarAte([&] { return vezes == 3; }));
  testes::xBombearDurante(60ms);
  EXPECT_EQ(vezes, 3);
}

TEST(AgendaWx, CanceladaOuDescartadaNuncaRoda) {
  int rodadas = 0;
  std::unique_ptr<Agenda> agenda = xoCriarAgendaWx(xoRelogioSistema());
  const Agenda::Id cancelada = agenda->xnDepois(5, [&] { ++rodadas; });
  const Agenda::Id outra = agenda->xnDepois(5, [&] { agenda->xCancelar(0); });
  agenda->xCancelar(cancelada);
  agenda->xCancelar(cancelada);  // twice, and unknown ids: ignored
  agenda->xCancelar(999);
  bool rodouOutra = false;
  agenda->xnDepois(10, [&] { rodouOutra = true; });
  ASSERT_TRUE(testes::xlEsperarAte([&] { return rodouOutra; }));
  agenda->xCancelar(outra);  // already run
  agenda->xnDepois(5, [&] { ++rodadas; });
  agenda.reset();  // pending callbacks go with their agenda
  testes::xBombearDurante(60ms);
  EXPECT_EQ(rodadas, 0);
}

TEST(AgendaWx, OQueVenceEDecididoNoRelogioDaAgenda) {
  testes::RelogioTeste relogio;
  std::unique_ptr<Agenda> agenda = xoCriarAgendaWx(relogio);
  EXPECT_EQ(&agenda->xoRelogio(), &relogio);
  bool rodou = false;
  agenda->xnDepois(20, [&] { rodou = true; });
  // The toolkit's timer fires several times meanwhile; the clock stood still.
  testes::xBombearDurante(100ms);
  EXPECT_FALSE(rodou);
  relogio.xAvancar(20);
  EXPECT_TRUE(testes::xlEsperarAte([&] { return rodou; }));
}

// The session's tick opens a modal question; while it is open the tick comes
// again (nested) and a countdown the question starts runs out and answers it.
TEST(AgendaWx, ChamadasSeguemDentroDeUmLacoAninhado) {
  std::unique_ptr<Agenda> agenda = xoCriarAgendaWx(xoRelogioSistema());
  wxDialog* pergunta = nullptr;
  int aninhados = 0;
  bool prazoAcabou = false;  // with the question open
  bool perguntou = false;
  int resposta = 0;
  // Once: the question's loop ends at its next turn, and a tick may come first.
  const auto responder = [&](int codigo) {
    if (pergunta != nullptr && pergunta->IsModal()) pergunta->EndModal(codigo);
  };
  const auto responderQuandoPronto = [&] {
    if (prazoAcabou && aninhados >= 2) responder(wxID_OK);
  };
  const Agenda::Id tique = agenda->xnACada(5, [&] {
    if (pergunta != nullptr) {
      ++aninhados;
      responderQuandoPronto();
      return;
    }
    if (perguntou) return;
    perguntou = true;
    wxDialog dialogo(nullptr, wxID_ANY, "Pergunta de teste");
    pergunta = &dialogo;
    agenda->xnDepois(20, [&] {
      prazoAcabou = pergunta != nullptr;
      responderQuandoPronto();
    });
    // The toolkit's own timer ends the question when nothing came in time.
    wxTimer limite;
    limite.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { responder(wxID_CANCEL); });
    limite.StartOnce(10000);
    resposta = dialogo.ShowModal();
    pergunta = nullptr;
  });
  ASSERT_TRUE(testes::xlEsperarAte([&] { return perguntou && pergunta == nullptr; }));
  agenda->xCancelar(tique);
  EXPECT_EQ(resposta, wxID_OK);
  EXPECT_TRUE(prazoAcabou);
  EXPECT_GE(aninhados, 2);
}

}  // namespace
}  // namespace vantor
