// The backup-request window as the user sees it: texts, countdown, answers,
// refused closing, the deadline and closing itself afterwards.

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/weakref.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "backup/JanelaPedidoBackup.h"
#include "base/Catalogo.h"
#include "testes/comum/AgendaTeste.h"
#include "testes/comum/LogTeste.h"
#include "testes/comum/gui/EsperaGui.h"

namespace vantor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Each test opens a window through xoAbrir, moves time with agenda and reads the outcome from the
// labels, respostas and the log. The fixture does not own the window, which may delete itself
// during a test, so janela is a weak reference.
class JanelaPedido : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* base = std::getenv("SUPORTE_AMBIENTE_TESTES");
    // An unset and an empty variable both fall back to /tmp.
    std::string modelo =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/janela-XXXXXX";
    ASSERT_NE(::mkdtemp(modelo.data()), nullptr);
    pasta = modelo;
    marcaLog.xMarcar();
  }
  void TearDown() override {
    // Destroy only queues the deletion of a top-level window. The events are pumped so that it
    // goes while the clock, the agenda and the callback's target still exist.
    if (janela) janela->Destroy();
    testes::xBombearEventos();
    std::error_code ec;
    fs::remove_all(pasta, ec);
  }

  // The request is always number 31 from Marina. The callback records the answer first and then
  // returns aceitar as it stands at that moment, so a test can refuse one click and accept the
  // next.
  JanelaPedidoBackup* xoAbrir(std::vector<ItemPedidoBackup> itens, std::int64_t segundos) {
    janela = new JanelaPedidoBackup(
        nullptr, "Vantor", 31, "Marina", itens, catalogo, segundos,
        [this](std::int64_t lote, bool autorizado) {
          respostas.emplace_back(lote, autorizado);
          return aceitar;
        },
        agenda);
    return janela;
  }
  // Looks at direct children only and returns the first label that begins with comeco. An empty
  // string means there is none, which the tests use to check that a text is there.
  wxString xaTexto(const wxString& comeco) {
    for (wxWindow* filho : janela->GetChildren()) {
      if (auto* texto = dynamic_cast<wxStaticText*>(filho);
          texto && texto->GetLabel().StartsWith(comeco)) {
        return texto->GetLabel();
      }
    }
    return "";
  }
  wxButton* xoBotao(const char* rotulo) {
    return dynamic_cast<wxButton*>(testes::xoAcharPorRotulo(janela, wxString::FromUTF8(rotulo)));
  }
  std::string xaLog() { return marcaLog.xaTexto(); }
  testes::MarcaLog marcaLog;

  const Catalogo catalogo{
      {{"pirel", "Pirel", "madrugada:Madrugada|agora:Agora"}, {"sisdb", "Sistema DB", ""}}};
  // The window's ticks and deadline run as the test moves this clock.
  testes::RelogioTeste relogio;
  // Built from relogio, so it has to stay declared after it.
  testes::AgendaTeste agenda{relogio};
  fs::path pasta;
  // Becomes null when the window is deleted; the tests wait for that to know it has closed.
  wxWeakRef<JanelaPedidoBackup> janela;
  // Request number and authorized or not, in the order the callback got them, including answers it
  // turned down.
  std::vector<std::pair<std::int64_t, bool>> respostas;
  bool aceitar = true;
};

TEST_F(JanelaPedido, TextosNoSingularENoPlural) {
  xoAbrir({{1, "sisdb", ""}}, 90);
  EXPECT_EQ(janela->GetTitle(), wxString::FromUTF8("Suporte Vantor — pedido de backup"));
  // The mask picks five style flags and only two may be set: the window has no close box, no
  // system menu and no resizable border.
  EXPECT_EQ(janela->GetWindowStyleFlag() &
                (wxCAPTION | wxSTAY_ON_TOP | wxCLOSE_BOX | wxSYSTEM_MENU | wxRESIZE_BORDER),
            wxCAPTION | wxSTAY_ON_TOP);
  EXPECT_FALSE(xaTexto("O suporte pediu um backup").empty());
  EXPECT_EQ(xaTexto("Marina"),
            wxString::FromUTF8("Marina, do suporte Vantor, pediu para gerar e enviar:"));
  EXPECT_EQ(xaTexto(wxString::FromUTF8("•")), wxString::FromUTF8("•  Sistema DB"));
  EXPECT_EQ(xaTexto("Responda"), "Responda em 1:30.");
  ASSERT_NE(xoBotao("Autorizar o backup"), nullptr);
  EXPECT_NE(xoBotao("Recusar"), nullptr);
  janela->xChamarAtencao();
  janela->xEncerrar();
  // The deletion comes later, through the event loop. The second window may only be opened after
  // it, since janela is reused.
  ASSERT_TRUE(testes::xlEsperarAte([&] { return !janela; }));

  // Fixes the wall clock, so the deadline is exactly 1,800,000,000 + 7200 and the expected hour
  // can be worked out below.
  relogio.xDefinirParede(1'800'000'000);
  xoAbrir({{1, "sisdb", ""}, {2, "pirel", "agora"}}, 7200);
  EXPECT_FALSE(xaTexto("O suporte pediu estes backups").empty());
  EXPECT_EQ(xaTexto(wxString::FromUTF8("•")), wxString::FromUTF8("•  Sistema DB\n•  Pirel: Agora"));
  EXPECT_NE(xoBotao("Autorizar os backups"), nullptr);
  // More than an hour: the clock time of the deadline.
  const std::time_t limite = 1'800'000'000 + 7200;
  std::tm local{};
  // The expected hour is computed in local time, so the test holds in whatever time zone it runs.
  localtime_r(&limite, &local);
  char hora[8];
  std::strftime(hora, sizeof hora, "%H:%M", &local);
  EXPECT_EQ(xaTexto("Responda"), wxString::FromUTF8("Responda até ") + hora + ".");
  janela->xChamarAtencao();
}

TEST_F(JanelaPedido, RespostaRecusadaMostraALinhaEDepoisSegue) {
  // The callback now reports that the answer could not be delivered, and the window must stay open
  // for another try.
  aceitar = false;
  xoAbrir({{1, "sisdb", ""}}, 60)->xChamarAtencao();
  ASSERT_TRUE(testes::xlClicar(xoBotao("Autorizar o backup")));
  testes::xBombearEventos();
  ASSERT_TRUE(janela);
  EXPECT_EQ(xaTexto("Sem"),
            wxString::FromUTF8("Sem conexão com o suporte agora. Tente de novo em instantes."));
  EXPECT_TRUE(xoBotao("Recusar")->IsEnabled());
  // An answer that was not accepted must not reach the log as if the client had decided.
  EXPECT_EQ(xaLog().find("pedido de backup"), std::string::npos);

  aceitar = true;
  ASSERT_TRUE(testes::xlClicar(xoBotao("Recusar")));
  ASSERT_TRUE(testes::xlEsperarAte([&] { return !janela; }));
  // Both clicks reached the callback: the authorization that was turned down, then the refusal
  // that was accepted.
  EXPECT_EQ(respostas, (std::vector<std::pair<std::int64_t, bool>>{{31, true}, {31, false}}));
  EXPECT_NE(xaLog().find("pedido de backup 31 recusado pelo cliente"), std::string::npos);
}

TEST_F(JanelaPedido, FecharEEscNaoDispensamAntesDoPrazo) {
  xoAbrir({{1, "sisdb", ""}}, 60)->xChamarAtencao();
  // Close(false) lets the window veto the request, and returns false when it does.
  EXPECT_FALSE(janela->Close(false));
  wxKeyEvent esc(wxEVT_CHAR_HOOK);
  esc.m_keyCode = WXK_ESCAPE;
  esc.SetEventObject(janela);
  janela->ProcessWindowEvent(esc);
  // Leaves time for a close that was only queued to show itself before the window is checked.
  testes::xBombearDurante(300ms);
  ASSERT_TRUE(janela);
  EXPECT_TRUE(janela->IsShown());
  EXPECT_TRUE(respostas.empty());
}

TEST_F(JanelaPedido, PrazoZeroDesativaNoPrimeiroTiqueEFechaOitoSegundosDepois) {
  // Even with no time left the buttons start enabled; the deadline is only applied at the first
  // tick, 1000 ms later.
  xoAbrir({{1, "sisdb", ""}}, 0);
  EXPECT_EQ(xaTexto("Responda"), "Responda em 0:00.");
  EXPECT_TRUE(xoBotao("Autorizar o backup")->IsEnabled());
  janela->xChamarAtencao();
  agenda.xAvancar(1000);
  ASSERT_TRUE(janela);
  EXPECT_FALSE(xoBotao("Autorizar o backup")->IsEnabled());
  EXPECT_FALSE(xoBotao("Recusar")->IsEnabled());
  EXPECT_FALSE(xaTexto("O prazo acabou").empty());
  // Left alone, the window closes by itself 8 s after the deadline.
  agenda.xAvancar(7999);
  testes::xBombearEventos();
  ASSERT_TRUE(janela);
  // 7999 + 1 ms complete the 8 s counted from the tick that ended the deadline, so this pins the
  // closing to the exact millisecond.
  agenda.xAvancar(1);
  ASSERT_TRUE(testes::xlEsperarAte([&] { return !janela; }));
  // Nothing may stay scheduled for a window that no longer exists.
  EXPECT_EQ(agenda.xnPendentes(), 0u);
  EXPECT_TRUE(respostas.empty());
}

TEST_F(JanelaPedido, ContagemRegressivaEFechamentoPedidoDepoisDoPrazo) {
  xoAbrir({{1, "sisdb", ""}}, 2);
  EXPECT_EQ(xaTexto("Responda"), "Responda em 0:02.");
  janela->xChamarAtencao();
  agenda.xAvancar(1000);
  EXPECT_EQ(xaTexto("Responda"), "Responda em 0:01.");
  EXPECT_TRUE(xoBotao("Recusar")->IsEnabled());
  // The second tick uses up the 2 s: the countdown gives way to the final text.
  agenda.xAvancar(1000);
  EXPECT_EQ(xaTexto("O prazo"),
            wxString::FromUTF8("O prazo acabou. Se precisar, o suporte pede de novo."));
  // A press on a disabled button does nothing; a close request now closes,
  // and takes the pending self-close with it.
  EXPECT_FALSE(testes::xlClicar(xoBotao("Recusar")));
  // The same vetoable request that is refused before the deadline is accepted after it.
  janela->Close(false);
  ASSERT_TRUE(testes::xlEsperarAte([&] { return !janela; }));
  EXPECT_EQ(agenda.xnPendentes(), 0u);
  EXPECT_TRUE(respostas.empty());
}

TEST_F(JanelaPedido, DuasConfirmacoesRapidasUmaResposta) {
  xoAbrir({{1, "sisdb", ""}}, 60)->xChamarAtencao();
  wxButton* autorizar = xoBotao("Autorizar o backup");
  wxCommandEvent clique(wxEVT_BUTTON, autorizar->GetId());
  clique.SetEventObject(autorizar);
  // The event goes straight to the button, without the event loop, so the second click arrives
  // while the window still exists. Only the first may count.
  autorizar->ProcessWindowEvent(clique);
  autorizar->ProcessWindowEvent(clique);  // before the close took effect
  ASSERT_TRUE(testes::xlEsperarAte([&] { return !janela; }));
  EXPECT_EQ(respostas.size(), 1u);
  const std::string log = xaLog();
  const auto primeira = log.find("pedido de backup 31 autorizado pelo cliente");
  ASSERT_NE(primeira, std::string::npos);
  // Searching from just past the first match shows that the log has a single line for this
  // request.
  EXPECT_EQ(log.find("pedido de backup 31", primeira + 1), std::string::npos);
}

}  // namespace
}  // namespace vantor
