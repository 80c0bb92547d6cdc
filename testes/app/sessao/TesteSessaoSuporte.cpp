// The support session on its own: the test transport for the server, the
// test clock and agenda for its tick, posting run by the test, no window.

#include <gmock/gmock.h>

#include <atomic>
#include <map>
#include <memory>

#include "app/sessao/ComplementosCompostos.h"
#include "app/sessao/TextosStatus.h"
#include "base/EtapasInadiaveis.h"
#include "servidor/Mensagens.h"
#include "testes/app/sessao/SessaoTeste.h"
#include "testes/comum/Espera.h"
#include "testes/comum/LogTeste.h"

namespace vantor::testes {
namespace {

using testing::ElementsAre;

class Sessao : public SessaoTeste {};

TEST_F(Sessao, LoginAvisaPartesEMostraPronto) {
  ASSERT_NO_FATAL_FAILURE(xIniciar());
  EXPECT_EQ(xoEnviados("autenticarCliente").size(), 1u);
  EXPECT_EQ(xoRegistro("partes autenticou").size(), 1u);
  EXPECT_FALSE(xoRegistro("vista mudou").empty());
  EXPECT_EQ(sessao->xoTextosStatus().titulo, "Pronto para receber o suporte");
  // Authenticated, with an engine and no call: a call may start.
  EXPECT_TRUE(sessao->xlPodeChamar());
}

// Every server message type reaches exactly one place: the session's own
// handlers (which tell the view), a part that registered it, or (a ping,
// which the connection answers itself) nobody.
TEST_F(Sessao, CadaTipoDeMensagemTemUmDestino) {
  ASSERT_NO_FATAL_FAILURE(xIniciar());
  enum class Destino { sessao, parte, ninguem };
  using T = TipoMensagem;
  const std::map<T, Destino> tabela = {
      {T::autenticado, Destino::sessao},
      {T::listaAtendentes, Destino::sessao},
      {T::chamadoAceito, Destino::sessao},
      {T::chamadoEmFila, Destino::sessao},
      {T::sessaoEncerrada, Destino::sessao},
      {T::gerarBackup, Destino::parte},
      {T::sinalTela, Destino::sessao},
      {T::sinalVoz, Destino::parte},
      {T::avaliacaoRegistrada, Destino::parte},
      {T::erro, Destino::sessao},
      {T::ping, Destino::ninguem},
      {T::mensagemChat, Destino::parte},
      {T::historicoChat, Destino::parte},
      {T::atualizarVersao, Destino::parte},
      {T::sistemasCliente, Destino::parte},
      {T::entradaTela, Destino::sessao},
      {T::confirmarBackup, Destino::parte},
      {T::confirmacaoBackupEncerrada, Destino::parte},
      {T::pedidoGravacao, Destino::parte},
      {T::situacaoGravacao, Destino::parte},
  };
  ASSERT_EQ(tabela.size(), kQuantidadeTiposMensagem)
      << "um tipo de mensagem sem linha nesta tabela";
  std::vector<T> daParte;
  for (const auto& [tipo, destino] : tabela) {
    if (destino == Destino::parte) {
      sessao->xoRoteador().xRegistrar(tipo,
                                      [&daParte](const MensagemServidor& m) { daParte.push_back(m.tipo); });
    }
  }
  // The remote screen's messages are the engine's while a call is in
  // service (the session's handlers pass them on): they go first, before
  // the rows that end the call.
  ASSERT_NO_FATAL_FAILURE(xEmAtendimentoComAna());
  std::vector<std::pair<T, Destino>> ordem = {{T::sinalTela, Destino::sessao},
                                              {T::entradaTela, Destino::sessao}};
  for (const auto& linha : tabela) {
    if (linha.first != T::sinalTela && linha.first != T::entradaTela) ordem.push_back(linha);
  }
  for (const auto& [tipo, destino] : ordem) {
    MensagemServidor msg;
    msg.tipo = tipo;
    msg.chamadoId = 501;
    msg.atendenteNome = "Ana";
    msg.sinalTela.tipo = "oferta";
    registro.clear();
    daParte.clear();
    sessao->xAoMensagem(msg);
    const bool sessaoViu = !xoRegistro("vista mudou").empty() || !xoRegistro("motor").empty();
    const std::string contexto = "tipo " + std::to_string(static_cast<int>(tipo));
    EXPECT_EQ(sessaoViu, destino == Destino::sessao) << contexto;
    EXPECT_EQ(daParte == std::vector<T>{tipo}, destino == Destino::parte) << contexto;
    EXPECT_TRUE(destino != Destino::ninguem || (daParte.empty() && registro.empty())) << contexto;
  }
}

// "chamadoAceito": what ran before ends first, then the parts hear of the
// call, then the engine starts on the call's relay servers, then the parts
// hear the call is in service, then the view shows it.
TEST_F(Sessao, ChamadoAceitoNaOrdemDosPassos) {
  ASSERT_NO_FATAL_FAILURE(xIniciar());
  ASSERT_NO_FATAL_FAILURE(xEmAtendimentoComAna(
      R"([{"urls":["stun:127.0.0.1:3478"]},{"urls":["turn:127.0.0.1:3478"],"username":"u","credential":"c"}])"));
  EXPECT_THAT(registro, ElementsAre("partes encerrar (chamadoAceito novo)", "partes aceito 501 Ana",
                                    "motor iniciar 501 2", "partes em atendimento", "vista mudou"));
  EXPECT_EQ(sessao->xoServidoresIce().size(), 2u);
  EXPECT_EQ(sessao->xoTextosStatus().titulo, "Ana atendeu o chamado");
}

TEST_F(Sessao, ChamadoAceitoForaDeHoraCanceladoNoServidor) {
  ASSERT_NO_FATAL_FAILURE(xIniciar());
  xReceber(R"({"tipo":"chamadoAceito","chamadoId":777,"atendenteNome":"Ana","iceServers":[]})");
  EXPECT_EQ(sessao->xoChamado().estado, EstadoChamado::Livre);
  ASSERT_TRUE(xlAte([&] { return !xoEnviados("cancelarChamado").empty(); }));
  EXPECT_THAT(xoEnviados("cancelarChamado"), ElementsAre(xaMsgCancelarChamado(777)));
  EXPECT_TRUE(xoRegistro("motor iniciar").empty());
}

TEST_F(Sessao, FilaMostraPosicao) {
  ASSERT_NO_FATAL_FAILURE(xIniciar());
  xReceber(R"({"tipo":"listaAtendentes","atendentes":[{"id":11,"nome":"Ana","online":true,"ocupada":true}]})");
  sessao->xAoClicarAtendente(11, "Ana");
  EXPECT_EQ(sessao->xoTextosStatus().titulo, "Chamando a atendente...");
  EXPECT_FALSE(sessao->xlPodeChamar());
  xReceber(R"({"tipo":"chamadoEmFila","chamadoId":501,"posicao":2})");
  const TextosStatus textos = sessao->xoTextosStatus();
  EXPECT_EQ(textos.titulo, "Aguardando na fila (posição 2)");
  EXPECT_EQ(textos.detalhe, "Enquanto espera, você pode adiantar o assunto pelo chat com Ana.");
  EXPECT_TRUE(textos.desconectarHabilitado);
  // "Desconectar" while queued: the call is cancelled at the server.
  sessao->xAoDesconectar();
  EXPECT_EQ(sessao->xoChamado().estado, EstadoChamado::Livre);
  ASSERT_TRUE(xlAte([&] { return xoEnviados("cancelarChamado").size() == 1; }));
}

// A transfer shows the new attendant's name until the screen is shared; a
// refresh changes nothing, however often it runs.
TEST_F(Sessao, TransferenciaMostraONomeAteATransmissao) {
  ASSERT_NO_FATAL_FAILURE(xIniciar());
  ASSERT_NO_FATAL_FAILURE(xEmAtendimentoComAna());
  registro.clear();
  xReceber(R"({"tipo":"chamadoAceito","chamadoId":501,"atendenteNome":"Bia","iceServers":[]})");
  EXPECT_EQ(xoRegistro("partes aceito"), std::vector<std::string>{"partes aceito 501 Bia transferido"});
  EXPECT_EQ(xoRegistro("vista mudou atenção").size(), 1u);
  for (int vez = 0; vez < 3; ++vez) {
    EXPECT_EQ(sessao->xoTextosStatus().titulo, "Atendimento transferido para Bia");
    EXPECT_EQ(sessao->xoTextosStatus().detalhe, "Preparando a tela remota para Bia...");
  }
  eventosMotor.aoTransmissao(501, true);
  ASSERT_TRUE(xlAte([&] { return sessao->xlTransmitindo(); }));
  EXPECT_EQ(sessao->xoTextosStatus().titulo, "Bia está acessando este computador");
  eventosMotor.aoTransmissao(501, false);
  ASSERT_TRUE(xlAte([&] { return !sessao->xlTransmitindo(); }));
  // The transfer was shown and is over: the name is not shown again.
  EXPECT_EQ(sessao->xoTextosStatus().titulo, "Bia atendeu o chamado");
  EXPECT_EQ(xoRegistro("vista mudou limpar").size(), 1u);
}

// The attendant ends the call: the engine and the parts' session end at
// once; the parts hear of the end of service (the rating) a moment later,
// unless the shut-down began meanwhile.
TEST_F(Sessao, FimDoAtendimentoAdiado) {
  const struct {
    bool encerrarAntes;
    bool parteOuve;
  } casos[] = {{false, true}, {true, false}};
  for (const auto& caso : casos) {
    ASSERT_NO_FATAL_FAILURE(xIniciar());
    ASSERT_NO_FATAL_FAILURE(xEmAtendimentoComAna());
    registro.clear();
    MensagemServidor msg;
    msg.tipo = TipoMensagem::sessaoEncerrada;
    msg.chamadoId = 501;
    sessao->xAoMensagem(msg);
    EXPECT_EQ(sessao->xoChamado().estado, EstadoChamado::Livre);
    EXPECT_EQ(xoRegistro("motor encerrar").size(), 1u);
    EXPECT_TRUE(xoRegistro("partes fim").empty());
    if (caso.encerrarAntes) sessao->xIniciarEncerramento();
    postagem->xnExecutar();
    EXPECT_EQ(xoRegistro("partes fim"),
              caso.parteOuve ? std::vector<std::string>{"partes fim 501 Ana"}
                             : std::vector<std::string>{})
        << caso.encerrarAntes;
    sessao.reset();
    registro.clear();
    canal.reset();
    auto transporte = std::make_shared<std::unique_ptr<TransporteWsTeste>>(
        std::make_unique<TransporteWsTeste>(relogioWs));
    plano = (*transporte)->xoPlano();
    dependencias.criarTransporteWs = [transporte]() -> std::unique_ptr<TransporteWs> {
      return std::move(*transporte);
    };
  }
}

// The server does not answer a call in 30 s: the session gives up on its
// tick and says so.
TEST_F(Sessao, ChamadoSemRespostaNoTique) {
  ASSERT_NO_FATAL_FAILURE(xIniciar());
  xReceber(R"({"tipo":"listaAtendentes","atendentes":[{"id":11,"nome":"Ana","online":true,"ocupada":false}]})");
  sessao->xAoClicarAtendente(11, "Ana");
  agenda.xAvancar(30000);
  EXPECT_EQ(sessao->xoChamado().estado, EstadoChamado::Chamando);
  agenda.xAvancar(1000);
  EXPECT_EQ(sessao->xoChamado().estado, EstadoChamado::Livre);
  EXPECT_EQ(sessao->xoTextosStatus().detalhe, kAvisoSemResposta);
  EXPECT_EQ(partes->tiques, 31);
}

// The server falls during a call and comes back within a minute: the remote
// screen closes at once and opens again for the same call.
TEST_F(Sessao, QuedaCurtaReabreATela) {
  ASSERT_NO_FATAL_FAILURE(xIniciar());
  ASSERT_NO_FATAL_FAILURE(xEmAtendimentoComAna());
  registro.clear();
  auto segundo = plano->xoAbrir();
  segundo->xPararTempo();
  canal->xPlanejarQueda("caiu");
  ASSERT_TRUE(xlAte([&] { return sessao->xoEstadoWs() != EstadoWs::autenticado; }));
  EXPECT_EQ(sessao->xoTextosStatus().titulo, "Suporte: Ana (reconectando ao servidor...)");
  // Every state of the connection while it is down ends the screen session
  // again (it is already closed).
  ASSERT_FALSE(xoRegistro("motor encerrar").empty());
  EXPECT_EQ(xoRegistro("partes encerrar")[0], "partes encerrar (queda do servidor)");
  EXPECT_TRUE(xoRegistro("motor iniciar").empty());
  agenda.xAvancar(59000);
  canal = segundo;
  canal->xPlanejarTexto(R"({"tipo":"autenticado","clienteId":7,"nomeCliente":"Cliente de Teste"})");
  ASSERT_TRUE(xlAte([&] { return sessao->xoEstadoWs() == EstadoWs::autenticado; }));
  EXPECT_EQ(sessao->xoChamado().estado, EstadoChamado::EmAtendimento);
  EXPECT_EQ(xoRegistro("motor iniciar"), std::vector<std::string>{"motor iniciar 501 0"});
  EXPECT_EQ(xoRegistro("partes autenticou").size(), 1u);
}

// More than a minute without the server during a call: the call ends with
// its notice, and its cancellation leaves once the server is back.
TEST_F(Sessao, QuedaLongaEncerraEEnviaOCancelamentoNaVolta) {
  ASSERT_NO_FATAL_FAILURE(xIniciar());
  ASSERT_NO_FATAL_FAILURE(xEmAtendimentoComAna());
  auto segundo = plano->xoAbrir();
  segundo->xPararTempo();
  canal->xPlanejarQueda("caiu");
  ASSERT_TRUE(xlAte([&] { return sessao->xoEstadoWs() != EstadoWs::autenticado; }));
  agenda.xAvancar(61000);
  EXPECT_EQ(sessao->xoChamado().estado, EstadoChamado::Livre);
  EXPECT_EQ(sessao->xaAvisoStatus(), kAvisoQuedaNoAtendimento);
  canal = segundo;
  canal->xPlanejarTexto(R"({"tipo":"autenticado","clienteId":7,"nomeCliente":"Cliente de Teste"})");
  ASSERT_TRUE(xlAte([&] { return xoEnviados("cancelarChamado").size() == 1; }));
  EXPECT_EQ(xoEnviados("cancelarChamado")[0], xaMsgCancelarChamado(501));
  EXPECT_TRUE(xoRegistro("motor iniciar 501").size() == 1u);  // the first start only
}

// A new enrolment: the connection starts again with the new token.
TEST_F(Sessao, ReconectarComOutraAtivacao) {
  ASSERT_NO_FATAL_FAILURE(xIniciar());
  auto segundo = plano->xoAbrir();
  segundo->xPararTempo();
  segundo->xPlanejarTexto(R"({"tipo":"autenticado","clienteId":7,"nomeCliente":"Cliente de Teste"})");
  registro.clear();
  sessao->xReconectar();
  canal = segundo;
  ASSERT_TRUE(xlAte([&] { return xoEnviados("autenticarCliente").size() == 1; }));
  ASSERT_TRUE(xlAte([&] { return sessao->xoEstadoWs() == EstadoWs::autenticado; }));
  EXPECT_EQ(xoRegistro("partes autenticou").size(), 1u);
}

// A question opened inside a tick lets the tick come again: that inner tick
// is nested (it opens no question of its own).
TEST_F(Sessao, TiqueDentroDeTiqueEAninhado) {
  ASSERT_NO_FATAL_FAILURE(xIniciar());
  bool dentro = false;
  partes->aoTique = [&] {
    if (dentro) return;
    dentro = true;
    sessao->xAoTique();
    dentro = false;
  };
  agenda.xAvancar(1000);
  EXPECT_EQ(partes->tiques, 2);
  EXPECT_EQ(xoRegistro("partes tique aninhado").size(), 1u);
}

TEST_F(Sessao, EncerramentoEmAtendimento) {
  ASSERT_NO_FATAL_FAILURE(xIniciar());
  ASSERT_NO_FATAL_FAILURE(xEmAtendimentoComAna());
  registro.clear();
  sessao->xIniciarEncerramento();
  EXPECT_THAT(registro, ElementsAre("partes encerramento", "partes encerrar (app fechando)",
                                    "motor encerrar"));
  ASSERT_TRUE(xlAte([&] { return xoEnviados("cancelarChamado").size() == 1; }));
  // Only the view's check of the end runs on the tick, every 200 ms.
  const int tiques = partes->tiques;
  agenda.xAvancar(1000);
  EXPECT_EQ(vista.tiquesEncerramento, 5);
  EXPECT_EQ(partes->tiques, tiques);
  // Nothing from the server or the user starts anything any more.
  sessao->xAoDesconectar();
  xReceber(R"({"tipo":"listaAtendentes","atendentes":[]})");
  EXPECT_EQ(sessao->xoAtendentes().size(), 1u);
  // A busy part holds the end, up to the limit; past it the process ends.
  partes->ocupado = true;
  EXPECT_FALSE(sessao->xlConferirEncerramento());
  EXPECT_EQ(saidasForcadas, 0);
  agenda.xAvancar(1001);
  EXPECT_FALSE(sessao->xlConferirEncerramento());
  EXPECT_EQ(saidasForcadas, 1);
  partes->ocupado = false;
  EXPECT_TRUE(sessao->xlConferirEncerramento());
  registro.clear();
  sessao->xFinalizar();
  EXPECT_THAT(registro, ElementsAre("partes finalizar 0", "partes finalizar 1", "partes finalizar 2",
                                    "motor finalizar", "partes finalizar 3"));
  EXPECT_TRUE(sessao->xlFinalizada());
  EXPECT_TRUE(postagem->xlEncerrada());
  EXPECT_EQ(agenda.xnPendentes(), 0u);
  registro.clear();
  sessao->xFinalizar();  // a second call does nothing
  EXPECT_TRUE(registro.empty());
}

// The final steps without the orderly begin (the window destroyed at once):
// the open call is still cancelled at the server before the connection stops.
TEST_F(Sessao, FinalizarSemInicioCancelaOChamado) {
  ASSERT_NO_FATAL_FAILURE(xIniciar());
  ASSERT_NO_FATAL_FAILURE(xEmAtendimentoComAna());
  sessao->xFinalizar();
  EXPECT_THAT(xoEnviados("cancelarChamado"), ElementsAre(xaMsgCancelarChamado(501)));
}

// The final steps may run inside a part's call: a close that cannot be
// refused (a signal) ends the part's modal dialog from inside its event
// loop, and the dialog then returns into the part, inside the round over the
// parts. The parts outlive the final steps until they are let go; no hook
// reaches them after those steps.
TEST_F(Sessao, FinalizarDentroDeUmaParteNaoADestroi) {
  ASSERT_NO_FATAL_FAILURE(xIniciar());
  struct ParteComDialogo final : ComplementosJanela {
    ParteComDialogo(SessaoSuporte& sessao, int& vivas) : sessao(sessao), vivas(vivas) { ++vivas; }
    ~ParteComDialogo() override { --vivas; }
    void xTique(std::int64_t, bool) override {
      ++tiques;
      if (!finalizarNoDialogo) return;
      aberta = true;
      sessao.xFinalizar();  // what the end runs while the dialog is open
      aberta = false;       // the dialog returned
    }
    SessaoSuporte& sessao;
    int& vivas;
    bool finalizarNoDialogo = false;
    bool aberta = false;
    int tiques = 0;
  };
  int vivas = 0;
  auto partesCompostas = std::make_unique<ComplementosCompostos>();
  auto comDialogo = std::make_unique<ParteComDialogo>(*sessao, vivas);
  comDialogo->finalizarNoDialogo = true;
  ParteComDialogo* primeira = comDialogo.get();
  partesCompostas->xAdicionar(std::move(comDialogo));
  partesCompostas->xAdicionar(std::make_unique<ParteComDialogo>(*sessao, vivas));
  sessao->xDefinirComplementos(std::move(partesCompostas));
  partes = nullptr;

  sessao->xoComplementos().xTique(sessao->xnAgora(), false);
  EXPECT_TRUE(sessao->xlFinalizada());
  EXPECT_EQ(vivas, 2);
  EXPECT_FALSE(primeira->aberta);
  sessao->xoComplementos().xTique(sessao->xnAgora(), false);
  EXPECT_EQ(primeira->tiques, 1);
  sessao->xSoltarComplementos();
  EXPECT_EQ(vivas, 0);
}

// The program's registry of stages not to be cut short is the platform's, a
// static of main that the session does not own: once the final steps have
// ended, main returns and it goes. The watchdog, still waiting for a stage
// then, must not touch it any more (under AddressSanitizer a look at it is a
// use after free).
TEST_F(Sessao, VigiaDoFimNaoTocaNoRegistroDepoisDosPassosFinais) {
  auto registro = std::make_unique<EtapasInadiaveis>();
  dependencias.etapasInadiaveis =
      std::shared_ptr<EtapasInadiaveis>(registro.get(), [](EtapasInadiaveis*) {});
  dependencias.limiteEncerramentoMs = 0;  // the watchdog goes straight to the stage
  dependencias.limiteEtapasInadiaveisMs = 60000;
  // The watchdog keeps a copy of the forced end: gone once its thread ended.
  auto copia = std::make_shared<int>(0);
  const std::weak_ptr<int> vigiaViva = copia;
  dependencias.sairAgora = [copia] {};
  copia.reset();
  ASSERT_NO_FATAL_FAILURE(xIniciar());
  dependencias.sairAgora = nullptr;
  auto etapa = std::make_unique<GuardaEtapaInadiavel>("troca de arquivos de teste", *registro);

  // The final steps wait for the task worker; its task ends once the
  // watchdog is watching the stage.
  const MarcaLog marca;
  std::atomic<bool> comecou{false};
  ASSERT_TRUE(sessao->xoTarefa().xlIniciar([&marca, &comecou] {
    comecou = true;
    while (marca.xnVezes("aguardando troca de arquivos de teste") == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }));
  ASSERT_TRUE(xlEsperar([&] { return comecou.load(); }));
  sessao->xFinalizar();
  EXPECT_EQ(marca.xnVezes("app encerrado"), 1u);
  // What main's return does to the platform.
  etapa.reset();
  registro.reset();
  sessao.reset();
  EXPECT_TRUE(xlEsperar([&] { return vigiaViva.expired(); })) << marca.xaTexto();
  EXPECT_EQ(saidasForcadas, 0);
  EXPECT_EQ(marca.xnVezes("forçado"), 0u);
}

}  // namespace
}  // namespace vantor::testes
