/*
 * Sets up a support session against a scripted server connection and drives it from the test's own
 * thread. SetUp prepares the settings and the dependencies, xIniciar builds the session and waits
 * for its login, and then xReceber feeds it server messages. What the session sends is read from
 * the current channel, what it tells engine, parts and view from the shared record. SetUp's
 * transport serves one session, so a test that starts another must first renew the plan and the
 * factory.
 */
#include "testes/app/sessao/SessaoTeste.h"

#include <stdlib.h>

#include <nlohmann/json.hpp>

#include "base/EtapasInadiaveis.h"
#include "base/Fabrica.h"
#include "base/RespostaAtivacao.h"

namespace vantor::testes {

void SessaoTeste::SetUp() {
  ASSERT_FALSE(pasta.xoCaminho().empty());
  setenv("XDG_CONFIG_HOME", (pasta / "config").c_str(), 1);
  setenv("XDG_DATA_HOME", (pasta / "dados").c_str(), 1);
  setenv("XDG_CACHE_HOME", (pasta / "cache").c_str(), 1);
  const std::filesystem::path dados = pasta / "config";
  std::filesystem::create_directories(dados);
  config = std::make_unique<ConfiguracaoLocal>(dados / "suporte.ini", xoCatalogoCompilado());
  RespostaAtivacao resposta;
  resposta.token = std::string(64, 'b');
  resposta.clienteId = 7;
  resposta.nomeCliente = "Cliente de Teste";
  resposta.senhaZip = "senha-do-zip";
  std::string erro;
  ASSERT_TRUE(config->xlGravarAtivacao(resposta, erro)) << erro;

  // A std::function must be copyable and a unique_ptr is not, hence the shared holder. The first
  // call empties it; a second would return null.
  auto transporte = std::make_shared<std::unique_ptr<TransporteWsTeste>>(
      std::make_unique<TransporteWsTeste>(relogioWs));
  plano = (*transporte)->xoPlano();
  dependencias.relogioWs = &relogioWs;
  dependencias.criarTransporteWs = [transporte]() -> std::unique_ptr<TransporteWs> {
    return std::move(*transporte);
  };
  dependencias.criarMotorTela = [this](MotorTela::Eventos eventos) -> std::unique_ptr<MotorTela> {
    return std::make_unique<MotorTelaRegistrado>(registro, eventosMotor, std::move(eventos));
  };
  dependencias.temposWs.unidadeEsperaMs = 1;
  dependencias.limiteEncerramentoMs = 1000;
  dependencias.sairAgora = [this] { ++saidasForcadas; };
  dependencias.etapasInadiaveis = std::make_shared<EtapasInadiaveis>();
}

void SessaoTeste::TearDown() {
  // The session goes before the settings it was built with; postagem and partes dangle from here
  // on.
  sessao.reset();
  config.reset();
}

void SessaoTeste::xIniciar() {
  ConfigFabrica fabrica = xoConfigFabrica();
  // Never reached: the connection is the test transport's.
  fabrica.urlServidor = "https://127.0.0.1:9";
  auto fila = std::make_unique<PostagemTeste>();
  // Kept before the move, since xlAte runs the posted work through this pointer.
  postagem = fila.get();
  sessao = std::make_unique<SessaoSuporte>(fabrica, *config, dependencias, std::move(fila), agenda);
  sessao->xDefinirVista(&vista);
  auto registradas = std::make_unique<PartesRegistradas>(registro);
  partes = registradas.get();
  sessao->xDefinirComplementos(std::move(registradas));
  // The channel and its login reply are planned before the start, so the connection finds them
  // waiting.
  canal = plano->xoAbrir();
  canal->xPararTempo();
  canal->xPlanejarTexto(R"({"tipo":"autenticado","clienteId":7,"nomeCliente":"Cliente de Teste"})");
  sessao->xIniciar();
  ASSERT_TRUE(xlAte([&] { return sessao->xoEstadoWs() == EstadoWs::autenticado; }));
}

void SessaoTeste::xReceber(const std::string& json) {
  // Counted before planning the ping: with one pong already sent, the wait is for a second.
  const std::size_t antes = xoEnviados("pong").size();
  canal->xPlanejarTexto(json);
  canal->xPlanejarTexto(R"({"tipo":"ping"})");
  // The connection hands messages on in order: once the ping is answered,
  // the message before it was posted.
  ASSERT_TRUE(xlAte([&] { return xoEnviados("pong").size() > antes; })) << json;
  // xlAte runs the queue before testing its condition, so a message posted between the two still
  // waits here.
  postagem->xnExecutar();
}

std::vector<std::string> SessaoTeste::xoEnviados(const std::string& tipo) {
  std::vector<std::string> lista;
  for (const std::string& texto : canal->xoEnviados()) {
    const nlohmann::json mensagem = nlohmann::json::parse(texto, nullptr, false);
    // Text that fails to parse is not an object, so it is skipped.
    if (mensagem.is_object() && mensagem.value("tipo", "") == tipo) lista.push_back(texto);
  }
  return lista;
}

std::vector<std::string> SessaoTeste::xoRegistro(const std::string& inicio) const {
  std::vector<std::string> linhas;
  for (const std::string& linha : registro) {
    if (linha.rfind(inicio, 0) == 0) linhas.push_back(linha);
  }
  return linhas;
}

void SessaoTeste::xEmAtendimentoComAna(const std::string& iceServers) {
  xReceber(R"({"tipo":"listaAtendentes","atendentes":[{"id":11,"nome":"Ana","online":true,"ocupada":false}]})");
  ASSERT_TRUE(sessao->xlPodeChamar());
  sessao->xAoClicarAtendente(11, "Ana");
  ASSERT_TRUE(xlAte([&] { return xoEnviados("chamarAtendente").size() == 1; }));
  // Drops the lines from before the acceptance, so tests can compare the whole record.
  registro.clear();
  xReceber(R"({"tipo":"chamadoAceito","chamadoId":501,"atendenteNome":"Ana","iceServers":)" +
           iceServers + "}");
  ASSERT_EQ(sessao->xoChamado().estado, EstadoChamado::EmAtendimento);
}

}  // namespace vantor::testes
