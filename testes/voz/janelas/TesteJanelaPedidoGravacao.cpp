// The recording-consent dialog: countdown texts, the deadline and the
// self-close after it, answers delivered once, refused closes and Esc.

#include "voz/janela/JanelaPedidoGravacao.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/weakref.h>

#include "testes/comum/AgendaTeste.h"
#include "testes/comum/LogTeste.h"
#include "testes/comum/RelogioTeste.h"
#include "testes/comum/gui/EsperaGui.h"

namespace vantor {
namespace {

// Minutes are not carried into hours (7200 s reads 120:00), seconds keep two digits (125 = 2 * 60
// + 5 reads 2:05), and a negative remainder reads as zero.
TEST(TextoPrazoGravacao, MinutosESegundos) {
  const std::pair<std::int64_t, const char*> casos[] = {
      {125, "Responda em 2:05."}, {3600, "Responda em 60:00."}, {0, "Responda em 0:00."},
      {-7, "Responda em 0:00."},  {59, "Responda em 0:59."},    {7200, "Responda em 120:00."},
  };
  for (const auto& [segundos, texto] : casos) {
    EXPECT_EQ(xaTextoPrazoGravacao(segundos), texto) << segundos;
  }
}

// One call of the dialog's answer callback, recorded whether the callback then accepted or refused
// it.
struct Resposta {
  std::int64_t chamadoId;
  bool autorizado;
};

// Runs the dialog on a test clock and scheduler, so deadlines pass without real waiting. A test
// calls xCriar first; the helpers that look inside the dialog need it to be still alive.
class PedidoGravacaoTeste : public ::testing::Test {
 protected:
  void SetUp() override { marcaLog.xMarcar(); }
  void TearDown() override {
    // Many tests end with the dialog already destroyed, which leaves the weak reference null.
    // Pumping the events afterwards lets a pending destruction finish while the members its
    // callback captures still exist.
    if (dialogo) dialogo->xEncerrar();
    testes::xBombearEventos();
  }

  void xCriar(std::int64_t segundos) {
    // Read before the construction, so that xTique can count from the same instant as the dialog's
    // deadline.
    inicio = relogio.xnAgoraMs();
    dialogo = new JanelaPedidoGravacao(
        nullptr, "Sistemas Vantor", 42, "Ana", segundos,
        [this](std::int64_t id, bool autorizado) {
          respostas.push_back({id, autorizado});
          return aceitar;
        },
        agenda);
    dialogo->Show();
    testes::xBombearEventos();
  }
  // The clock set to `ms` after the dialog's construction, and then the
  // ticks due by then, late (as a busy event loop runs them).
  void xTique(std::int64_t ms) {
    // The argument counts from the construction, not from the current time: after 1000 ms have
    // passed, xTique(3599800) moves the clock by 3598800. Advancing the scheduler by 0 then runs
    // what has become due.
    relogio.xAvancar(inicio + ms - relogio.xnAgoraMs());
    agenda.xAvancar(0);
    testes::xBombearEventos();
  }
  // Returns the whole label of the first static text, among the dialog's direct children, that
  // contains `parte`. With no match it returns an empty string, so a failed comparison prints
  // instead of crashing.
  std::string xaRotulo(const char* parte) const {
    for (wxWindow* filho : dialogo->GetChildren()) {
      auto* texto = dynamic_cast<wxStaticText*>(filho);
      if (texto && texto->GetLabel().utf8_string().find(parte) != std::string::npos)
        return texto->GetLabel().utf8_string();
    }
    return "";
  }
  // Null when no window has this label or when the one found is not a button, which the tests
  // check before relying on it.
  wxButton* xoBotao(const char* rotulo) const {
    return dynamic_cast<wxButton*>(testes::xoAcharPorRotulo(dialogo, wxString::FromUTF8(rotulo)));
  }
  std::string xaLog() const { return marcaLog.xaTexto(); }
  bool xlFechado() {
    // The destruction is deferred to the event loop, so the events must run before the weak
    // reference can tell whether the dialog is gone.
    testes::xBombearEventos();
    return !dialogo;
  }

  testes::MarcaLog marcaLog;
  testes::RelogioTeste relogio;
  // Built from relogio, so it has to stay declared after it.
  testes::AgendaTeste agenda{relogio};
  std::int64_t inicio = 0;  // the clock when the dialog was built
  // What the answer callback returns to the dialog; false plays the part of an answer that could
  // not be sent.
  bool aceitar = true;
  std::vector<Resposta> respostas;
  // Becomes null by itself when wxWidgets destroys the dialog, which is how the tests see that it
  // closed.
  wxWeakRef<JanelaPedidoGravacao> dialogo;
};

TEST_F(PedidoGravacaoTeste, TextosEForma) {
  xCriar(3600);
  EXPECT_EQ(dialogo->GetTitle().utf8_string(), "Suporte Sistemas Vantor — gravar a chamada");
  // The mask includes the close box and the resize border, so the comparison also proves that
  // these two are absent.
  EXPECT_EQ(
      dialogo->GetWindowStyleFlag() & (wxCAPTION | wxSTAY_ON_TOP | wxCLOSE_BOX | wxRESIZE_BORDER),
      wxCAPTION | wxSTAY_ON_TOP);
  EXPECT_EQ(dialogo->GetName(), "dialog");
  EXPECT_EQ(xaRotulo("Responda"), "Responda em 60:00.");
  EXPECT_NE(xaRotulo("Ana, do suporte Sistemas Vantor, quer gravar").size(), 0u);
  EXPECT_NE(xaRotulo("aparece \"Gravando\" aqui").size(), 0u);
  ASSERT_NE(xoBotao("Autorizar a gravação"), nullptr);
  ASSERT_NE(xoBotao("Não autorizar"), nullptr);
  EXPECT_EQ(dialogo->GetDefaultItem(), xoBotao("Autorizar a gravação"));
  EXPECT_EQ(agenda.xnPendentes(), 1u);  // the ticks
  agenda.xAvancar(1000);
  EXPECT_EQ(xaRotulo("Responda"), "Responda em 59:59.");

  // The countdown rounds up: 200 ms left reads 0:01.
  xTique(3600 * 1000 - 200);
  EXPECT_EQ(xaRotulo("Responda"), "Responda em 0:01.");
  EXPECT_TRUE(xoBotao("Autorizar a gravação")->IsEnabled());
}

// Once the deadline passes, the dialog stays 8 s to show the notice, with both buttons disabled,
// and then closes with no answer delivered and nothing logged.
TEST_F(PedidoGravacaoTeste, PrazoDeUmSegundoFechaOitoSegundosDepois) {
  xCriar(1);
  xTique(1000);  // the first tick already finds the deadline
  EXPECT_EQ(xaRotulo("prazo"), "O prazo acabou. Se precisar, a atendente pede de novo.");
  EXPECT_FALSE(xoBotao("Autorizar a gravação")->IsEnabled());
  EXPECT_FALSE(xoBotao("Não autorizar")->IsEnabled());
  EXPECT_EQ(agenda.xnPendentes(), 1u);  // the ticks gave way to the single shot

  // A press now does nothing; the window system's close now goes through.
  EXPECT_FALSE(testes::xlClicar(xoBotao("Autorizar a gravação")));
  EXPECT_TRUE(respostas.empty());
  // 7999 ms and then 1 ms more pin the closing to exactly 8000 ms after the tick that found the
  // deadline.
  agenda.xAvancar(7999);
  EXPECT_FALSE(xlFechado());
  agenda.xAvancar(1);  // the 8-second shot
  EXPECT_TRUE(xlFechado());
  EXPECT_EQ(agenda.xnPendentes(), 0u);
  EXPECT_TRUE(respostas.empty());
  EXPECT_EQ(xaLog().find("gravação da chamada"), std::string::npos);
}

TEST_F(PedidoGravacaoTeste, FecharSoDepoisDoPrazoOuPeloDono) {
  xCriar(30);
  EXPECT_FALSE(dialogo->Close(false));  // the window system's close: refused
  EXPECT_FALSE(xlFechado());

  // Esc neither cancels nor closes.
  wxKeyEvent esc(wxEVT_CHAR_HOOK);
  esc.m_keyCode = WXK_ESCAPE;
  esc.SetEventObject(dialogo.get());
  dialogo->GetEventHandler()->ProcessEvent(esc);
  testes::xBombearEventos();
  EXPECT_FALSE(xlFechado());
  EXPECT_TRUE(respostas.empty());

  xTique(30000);
  EXPECT_TRUE(dialogo->Close(false));
  EXPECT_TRUE(xlFechado());
}

// The tick at 2500 ms finds the 2 s deadline already past, so xEncerrar arrives during the 8 s
// notice and must not wait for its end.
TEST_F(PedidoGravacaoTeste, EncerrarNosOitoSegundosFechaNaHora) {
  xCriar(2);
  xTique(2500);
  ASSERT_TRUE(dialogo);
  dialogo->xEncerrar();
  EXPECT_TRUE(xlFechado());
  EXPECT_TRUE(respostas.empty());
}

TEST_F(PedidoGravacaoTeste, DoisCliquesUmaResposta) {
  xCriar(60);
  wxButton* autorizar = xoBotao("Autorizar a gravação");
  ASSERT_TRUE(testes::xlClicar(autorizar));
  // The button belongs to the dialog and dies with it, so the raw pointer may be used only while
  // the weak reference still holds.
  if (dialogo) testes::xlClicar(autorizar);  // still there until the idle time destroys it
  EXPECT_TRUE(xlFechado());
  ASSERT_EQ(respostas.size(), 1u);
  EXPECT_EQ(respostas[0].chamadoId, 42);
  EXPECT_TRUE(respostas[0].autorizado);
  const std::string log = xaLog();
  EXPECT_NE(log.find("gravação da chamada 42 autorizada pelo cliente"), std::string::npos) << log;
  // The first and the last occurrence being the same place proves that the line was logged just
  // once.
  EXPECT_EQ(log.find("autorizada pelo cliente"), log.rfind("autorizada pelo cliente"));
}

// While the callback returns false the dialog stays open with its buttons usable and logs nothing;
// the answer is logged and the dialog closed only when a later attempt is accepted.
TEST_F(PedidoGravacaoTeste, RecusaDeEnvioMostraALinhaEDeixaTentarDeNovo) {
  xCriar(60);
  aceitar = false;
  ASSERT_TRUE(testes::xlClicar(xoBotao("Não autorizar")));
  EXPECT_FALSE(xlFechado());
  EXPECT_EQ(xaRotulo("Sem conexão"),
            "Sem conexão com o suporte agora. Tente de novo em instantes.");
  EXPECT_EQ(xaLog().find("gravação da chamada"), std::string::npos);
  xTique(10000);  // a tick keeps the red line
  EXPECT_EQ(xaRotulo("Sem conexão"),
            "Sem conexão com o suporte agora. Tente de novo em instantes.");
  EXPECT_EQ(xaRotulo("Responda"), "Responda em 0:50.");

  aceitar = true;
  ASSERT_TRUE(testes::xlClicar(xoBotao("Não autorizar")));
  EXPECT_TRUE(xlFechado());
  // Both attempts reached the callback: the refused one and the accepted one.
  ASSERT_EQ(respostas.size(), 2u);
  EXPECT_FALSE(respostas[1].autorizado);
  EXPECT_NE(xaLog().find("gravação da chamada 42 não autorizada pelo cliente"), std::string::npos);
}

}  // namespace
}  // namespace vantor
