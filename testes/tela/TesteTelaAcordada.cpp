// The remote-screen engine keeps the customer's screen awake while a share
// runs: the inhibition is taken once the share starts and released on every
// way a share ends.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

#include "InibidorOcioFalso.h"
#include "TelaLocalFalsa.h"
#include "tela/MotorWebrtc.h"
#include "tela/TelaAcordada.h"
#include "testes/comum/LogTeste.h"
#include "testes/midia/ConexaoRtcFalsa.h"
#include "testes/comum/Espera.h"

namespace vantor::testes {
namespace {

// Runs a MotorWebrtc over fakes for the peer connection, the local screen and the idle inhibitor,
// and checks how many inhibitions are requested and held as shares start, end, restart or are
// refused. Each test starts a share through xoCompartilhar, provokes an event, then reads the
// inhibitor's counters and the captured log. The fakes' records stay shared with the engine, so a
// test steers it by setting a flag there. Results are polled with xlEsperar, because an effect may
// come after the call that caused it.
class TelaAcordadaTeste : public testing::Test {
 protected:
  void SetUp() override {
    marcaLog.xMarcar();
    tela = std::make_shared<TelaLocalFalsa>(std::vector<MonitorTela>{{0, 0, 320, 240, true}});
    AmbienteMotorTela ambiente;
    ambiente.fabrica = fabrica;
    ambiente.tela = tela;
    ambiente.inibidor = inibidor;
    MotorTela::Eventos e;
    // Only the type is kept, under the mutex that xaUltimoSinal also takes.
    e.aoSinalTela = [this](std::int64_t, const DadosSinal& d) {
      std::lock_guard<std::mutex> t(mutex);
      sinais.push_back(d.tipo);
    };
    e.enviarBinarioWs = [](std::string&&) { return true; };
    e.pendentesBinarioWs = [] { return 0u; };
    e.aoEntradaTela = [](std::int64_t, const std::string&) {};
    motor = std::make_unique<MotorWebrtc>(std::move(e), 15, 1500, ambiente);
  }
  // Members die in reverse order, so sinais and mutex would go before motor. Resetting it here
  // keeps both alive for a signal sent while the engine shuts down.
  void TearDown() override { motor.reset(); }

  // A share of call 7 over a peer connection, running.
  std::shared_ptr<ConexaoFalsa> xoCompartilhar() {
    // The order matters: the session must exist before "pronto" arrives, and xSincronizar comes
    // before xoUltima so that the connection fetched is the one this "pronto" led to.
    motor->xIniciarSessao(7, {});
    motor->xAoSinal(7, DadosSinal{"pronto", "", "", ""});
    motor->xSincronizar();
    auto c = fabrica->xoUltima();
    c->xoCanal("entrada")->xAbrir();
    c->xoCanal("video")->xAbrir();
    return c;
  }
  int xnAtivas() const { return inibidor->registro->ativas.load(); }
  int xnPedidos() const { return inibidor->registro->pedidos.load(); }
  std::string xaUltimoSinal() {
    std::lock_guard<std::mutex> t(mutex);
    return sinais.empty() ? "" : sinais.back();
  }

  MarcaLog marcaLog;
  std::shared_ptr<FabricaFalsa> fabrica = std::make_shared<FabricaFalsa>();
  std::shared_ptr<TelaLocalFalsa> tela;
  std::shared_ptr<InibidorOcioFalso> inibidor = std::make_shared<InibidorOcioFalso>();
  std::unique_ptr<MotorWebrtc> motor;
  std::mutex mutex;
  std::vector<std::string> sinais;
};

TEST_F(TelaAcordadaTeste, InibeDuranteOCompartilhamentoELiberaEmCadaFim) {
  struct Caso {
    const char* nome;
    std::function<void(ConexaoFalsa&)> encerrar;
  };
  // The finalizing case stands last because the loop starts a new share on the same engine at
  // every pass.
  const Caso casos[] = {
      {"a atendente fecha a tela",
       [this](ConexaoFalsa&) {
         motor->xAoSinal(7, DadosSinal{"fim", "", "", ""});
       }},
      {"o canal de vídeo fecha do outro lado",
       [](ConexaoFalsa& c) { c.xoCanal("video")->xFecharDeLa(); }},
      {"a conexão falha", [](ConexaoFalsa& c) { c.xEstado(EstadoRtc::falhou); }},
      {"o cliente encerra o compartilhamento",
       [this](ConexaoFalsa&) {
         // Nothing is called on the engine here: it has to notice the flag itself, which the
         // polled wait in the loop allows for.
         std::lock_guard<std::mutex> trava(tela->registro->mutex);
         tela->registro->encerradaPeloUsuario = true;
       }},
      {"a sessão do chamado termina", [this](ConexaoFalsa&) { motor->xEncerrarSessao(); }},
      {"a atendente pede nova conexão",
       [this](ConexaoFalsa&) {
         // No one opens the channels of the connection this asks for, so the count can fall to
         // zero and the pass adds no second request.
         motor->xAoSinal(7, DadosSinal{"pronto", "", "", ""});
       }},
      {"o programa fecha", [this](ConexaoFalsa&) { motor->xFinalizar(); }},
  };
  int pedidos = 0;
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    {
      // Clears what the customer's case left set, or the following shares would end by themselves.
      std::lock_guard<std::mutex> trava(tela->registro->mutex);
      tela->registro->encerradaPeloUsuario = false;
    }
    auto c = xoCompartilhar();
    ASSERT_TRUE(xlEsperar([&] { return motor->xlTransmitindo() && xnAtivas() == 1; }));
    ++pedidos;
    // Once per share, not per frame.
    const int capturas = [&] {
      std::lock_guard<std::mutex> t(tela->registro->mutex);
      return tela->registro->capturas;
    }();
    // If the snapshot was 5, this waits for the eighth capture, so the request count is compared
    // after at least three more.
    ASSERT_TRUE(xlEsperar([&] {
      std::lock_guard<std::mutex> t(tela->registro->mutex);
      return tela->registro->capturas > capturas + 2;
    }));
    EXPECT_EQ(xnPedidos(), pedidos);
    caso.encerrar(*c);
    EXPECT_TRUE(xlEsperar([&] { return xnAtivas() == 0 && !motor->xlTransmitindo(); }));
    // After the other endings the count is read again past a synchronisation, so an inhibition
    // taken again late would show.
    if (std::string(caso.nome) != "o programa fecha") motor->xSincronizar();
    EXPECT_EQ(xnAtivas(), 0);
  }
  // One line for each of the seven cases; a case added to the table raises this count and the
  // next.
  EXPECT_EQ(marcaLog.xnVezes("tela remota: bloqueio e apagamento da tela por inatividade "
                             "suspensos durante o compartilhamento (teste)"),
            7u);
  EXPECT_EQ(
      marcaLog.xnVezes("tela remota: bloqueio e apagamento da tela por inatividade liberados"), 7u);
  std::lock_guard<std::mutex> t(inibidor->registro->mutex);
  for (const std::string& m : inibidor->registro->motivos) EXPECT_EQ(m, TelaAcordada::kMotivo);
}

TEST_F(TelaAcordadaTeste, RetransmissaoTambemMantemATelaAcordada) {
  auto c = xoCompartilhar();
  ASSERT_TRUE(xlEsperar([&] { return xnAtivas() == 1; }));
  motor->xAoSinal(7, DadosSinal{"retransmitir", "", "", ""});
  // One active inhibition already held before the signal, so only the second request proves that
  // the retransmission took its own. Two requests less one release leave one active.
  ASSERT_TRUE(xlEsperar([&] { return xnPedidos() == 2 && xnAtivas() == 1; }));
  EXPECT_TRUE(c->fechada);
  EXPECT_EQ(inibidor->registro->liberadas.load(), 1);
  motor->xEncerrarSessao();
  motor->xSincronizar();
  EXPECT_EQ(xnAtivas(), 0);
}

TEST_F(TelaAcordadaTeste, CompartilhamentoRecusadoNaoInibe) {
  {
    // Set before xoCompartilhar, since the refusal concerns the start of the share.
    std::lock_guard<std::mutex> t(tela->registro->mutex);
    tela->registro->recusarInicio = true;
  }
  auto c = xoCompartilhar();
  ASSERT_TRUE(xlEsperar([&] {
    motor->xSincronizar();
    return c->fechada;
  }));
  EXPECT_EQ(xaUltimoSinal(), "fim");
  EXPECT_EQ(xnPedidos(), 0);
  EXPECT_EQ(xnAtivas(), 0);
  // The word occurs in the held, released and warning messages alike, so zero matches rules out
  // all of them.
  EXPECT_EQ(marcaLog.xnVezes("inatividade"), 0u);
}

TEST_F(TelaAcordadaTeste, SemComoInibirAvisaEOCompartilhamentoSegue) {
  inibidor->registro->recusar = true;
  auto c = xoCompartilhar();
  // Waits on requests rather than active inhibitions, because a refused one is counted as asked
  // but not expected to be held.
  ASSERT_TRUE(xlEsperar([&] { return motor->xlTransmitindo() && xnPedidos() == 1; }));
  ASSERT_TRUE(xlEsperar([&] {
    std::lock_guard<std::mutex> t(tela->registro->mutex);
    return tela->registro->capturas > 3;
  }));
  motor->xAoSinal(7, DadosSinal{"fim", "", "", ""});
  motor->xSincronizar();
  EXPECT_EQ(marcaLog.xnVezes("tela remota: a tela pode se bloquear ou apagar por inatividade "
                             "durante o compartilhamento: nenhum meio de impedir o bloqueio "
                             "(teste)"),
            1u);
  EXPECT_EQ(marcaLog.xnVezes("liberados"), 0u);
  // Still one after more than three captures: a refusal is not retried at each frame.
  EXPECT_EQ(xnPedidos(), 1);
}

// Asked, but the desktop never said it holds: a warning, not "suspensos";
// the request is still released at the end.
TEST_F(TelaAcordadaTeste, InibicaoSemConfirmacaoNaoDizSuspensos) {
  inibidor->registro->semConfirmacao = true;
  auto c = xoCompartilhar();
  // The unconfirmed request counts as active, which is why it must also be released.
  ASSERT_TRUE(xlEsperar([&] { return motor->xlTransmitindo() && xnAtivas() == 1; }));
  motor->xAoSinal(7, DadosSinal{"fim", "", "", ""});
  motor->xSincronizar();
  EXPECT_TRUE(xlEsperar([&] { return xnAtivas() == 0; }));
  EXPECT_EQ(marcaLog.xnVezes("tela remota: bloqueio e apagamento da tela por inatividade pedidos "
                             "ao desktop, sem confirmação (teste)"),
            1u);
  EXPECT_EQ(marcaLog.xnVezes("suspensos"), 0u);
  EXPECT_EQ(marcaLog.xnVezes("liberados"), 1u);
}

}  // namespace
}  // namespace vantor::testes
