/*
 * Tests the texts shown for a backup request, the limiter of progress reports and the whole backup
 * task run against a test server. The fixture prepares a folder system named "arq" and a task
 * whose callbacks record messages in enviados and percentages in progressos. Each task test sets
 * the request, scripts the server's answers or failures, runs xoExecutarTarefaBackup and only then
 * inspects the result, the records and the log. A request with id 0 obtains its number from the
 * server first, and the tests hold the two kinds of request to different failure reports.
 */
#include "backup/TarefaBackup.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "backup/EnvioTus.h"
#include "backup/TextosPedidoBackup.h"
#include "testes/backup/AmbienteBackup.h"
#include "testes/backup/TemposBackupCurtos.h"
#include "testes/comum/RelogioTeste.h"
#include "testes/comum/ServidorTeste.h"

namespace vantor {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// Up to 3600 seconds the text is a countdown in minutes and two-digit seconds, with negatives
// shown as zero and minutes not carried into hours: 61 gives 1:01 and 3600 gives 60:00. From 3601
// on, the time of day passed by the caller is shown instead.
TEST(TextosPedidoBackup, PrazoNomeESegundosMostrados) {
  const struct {
    std::int64_t segundos;
    std::string texto;
  } prazos[] = {{-5, "Responda em 0:00."},      {0, "Responda em 0:00."},
                {9, "Responda em 0:09."},       {61, "Responda em 1:01."},
                {3600, "Responda em 60:00."},   {3601, "Responda até 00:30."},
                {172800, "Responda até 00:30."}};
  for (const auto& p : prazos) EXPECT_EQ(xaTextoPrazoBackup(p.segundos, "00:30"), p.texto);

  // The third field lists modalities as id:label pairs split by "|". The label follows the system
  // name when the request has a modality, so "agora" becomes "Pirel: Agora"; without one the name
  // stands alone.
  const Catalogo catalogo{
      {{"pirel", "Pirel", "madrugada:Madrugada|agora:Agora"}, {"sisdb", "Sistema DB", ""}}};
  EXPECT_EQ(xaNomeItemBackup({1, "sisdb", ""}, catalogo), "Sistema DB");
  EXPECT_EQ(xaNomeItemBackup({2, "pirel", "agora"}, catalogo), "Pirel: Agora");

  // Milliseconds round up, so 4001 shows 5 and 1 still shows 1: zero appears only when no time is
  // left. Negative values stay at 0.
  const std::pair<std::int64_t, std::int64_t> mostrados[] = {
      {5000, 5}, {4001, 5}, {1, 1}, {0, 0}, {-999, 0}, {-1000, 0}, {-60000, 0}};
  for (const auto& [ms, s] : mostrados) EXPECT_EQ(xnSegundosMostrados(ms), s) << ms;
}

TEST(LimiteProgressoBackup, NoMaximoUmPorSegundoMaisO100) {
  const std::int64_t t0 = 7000;
  // Built at the same instant as the first report, which must pass although no time has elapsed.
  LimiteProgressoBackup limite(t0);
  const auto em = [&](int ms) { return t0 + ms; };
  EXPECT_TRUE(limite.xlEnviar(1, em(0)));  // the first at once
  EXPECT_FALSE(limite.xlEnviar(5, em(100)));
  EXPECT_FALSE(limite.xlEnviar(10, em(1000)));  // exactly one second: not more than one
  // Counted from the report sent at 0. The refusals at 100 and 1000 must not restart the interval,
  // or this one would be refused too.
  EXPECT_TRUE(limite.xlEnviar(12, em(1001)));
  EXPECT_FALSE(limite.xlEnviar(12, em(5000)));  // unchanged
  EXPECT_TRUE(limite.xlEnviar(13, em(5000)));
  EXPECT_TRUE(limite.xlEnviar(100, em(5001)));  // 100 always
  // The 100 above passed only 1 ms after the 13, but that exemption does not cover repeating it.
  EXPECT_FALSE(limite.xlEnviar(100, em(5002)));
}

class TarefaBackupTeste : public testes::AmbienteBackup {
 protected:
  // The base SetUp runs first because the folders and the configuration used below come from it. A
  // failed ASSERT here makes gtest skip the test body.
  void SetUp() override {
    AmbienteBackup::SetUp();
    ASSERT_TRUE(servidor.xlAtivo()) << servidor.xaErro();
    ASSERT_TRUE(servidor.xoComando({{"cmd", "tus_configurar"}, {"situacao_automatica", true}})["ok"]
                    .get<bool>());
    const fs::path dados = raiz / "dados-arq";
    xGravar(dados / "a.dat", testes::xaBytesVariados(400000, 2));
    xSecao("arq", "tipo=pasta\r\npasta=" + dados.string() + "\r\nprocesso=arqteste\r\n");
    tarefa.fabrica.urlServidor = servidor.xaUrl();
    // A borrowed pointer: its owner must stay alive until the task has run.
    tarefa.configuracao = configuracao.get();
    tarefa.pastaTemporaria = temporaria;
    tarefa.tempos = testes::xoTemposBackupCurtos();
    tarefa.token = testes::kAtivacao.token;
    // The lock covers the appends only; xoDoTipo reads without it, so call that after the task has
    // returned. Text that is not JSON makes parse throw instead of being recorded.
    tarefa.enviar = [this](const std::string& texto) {
      std::lock_guard<std::mutex> trava(mutex);
      enviados.push_back(json::parse(texto));
      return true;
    };
    tarefa.aoProgresso = [this](int p, const std::string&) { progressos.push_back(p); };
  }
  void TearDown() override { AmbienteBackup::TearDown(); }
  // Keeps the sending order, so front and back are the first and last reports. Every recorded
  // message must have "tipo", since operator[] on a const json cannot add a missing key.
  std::vector<json> xoDoTipo(const std::string& tipo) {
    std::vector<json> lista;
    for (const json& m : enviados) {
      if (m["tipo"] == tipo) lista.push_back(m);
    }
    return lista;
  }

  testes::ServidorTeste servidor;
  TarefaBackup tarefa;
  std::mutex mutex;
  std::vector<json> enviados;
  std::vector<int> progressos;
};

TEST_F(TarefaBackupTeste, PedidoDoClientePedeOIdEEnviaProgressoLimitado) {
  ASSERT_TRUE(servidor.xlResponder(
      {{"caminho", "/api/backup/pedido"}, {"status", 201}, {"corpo", R"({"pedidoId":901})"}}));
  // Id 0 makes the task ask for a number; the 901 scripted above must then appear in the upload
  // and in every progress message.
  tarefa.pedido = {0, "arq", ""};
  const ResultadoBackup r = xoExecutarTarefaBackup(tarefa, xoRelogioSistema());
  ASSERT_TRUE(r.conferido) << r.mensagem;

  bool pediu = false;
  for (const json& req : servidor.xoRecebidos()) {
    if (req.value("caminho", "") != "/api/backup/pedido") continue;
    pediu = true;
    // Compared as raw text, so the key order counts, and an empty modality is still sent.
    EXPECT_EQ(testes::xaDeHex(req["corpo_hex"]), R"({"modalidade":"","sistema":"arq"})");
    EXPECT_EQ(testes::xaCabecalho(req, "Authorization"), "Bearer " + testes::kAtivacao.token);
  }
  // Without this, the checks in the loop would pass unnoticed if no request had been made.
  EXPECT_TRUE(pediu);
  // Upload metadata is text, hence "901" here and the number 901 in the messages.
  EXPECT_EQ(servidor.xoComando({{"cmd", "tus_estado"}})["uploads"][0]["metadados"]["pedidoId"],
            "901");

  // The UI sees every step; support sees changes at most once a second, and 100.
  const std::vector<json> progresso = xoDoTipo("progressoBackup");
  ASSERT_FALSE(progresso.empty());
  // Strictly more, which shows that the limiter held back at least one step.
  EXPECT_GT(progressos.size(), progresso.size());
  EXPECT_EQ(progresso.front()["percentual"], 1);
  EXPECT_EQ(progresso.back()["percentual"], 100);
  for (const json& m : progresso) EXPECT_EQ(m["pedidoId"], 901);
  EXPECT_TRUE(xoDoTipo("erroBackup").empty());
}

// An upload cut in the middle and resumed is still one run: the progress
// sent to support keeps more than a second between reports (100 apart), on
// the test's clock, which every step moves by 300 ms.
TEST_F(TarefaBackupTeste, EnvioCortadoERetomadoNaoApressaOProgresso) {
  ASSERT_TRUE(servidor
                  .xoComando({{"cmd", "tus_falhas"},
                              {"falhas", {{{"metodo", "PATCH"}, {"cortar", 150000}}}}})["ok"]
                  .get<bool>());
  testes::RelogioTeste relogio;
  // Hides the fixture's member of the same name. It pairs each percentage with the test clock's
  // time, which the fixture's record does not keep.
  std::vector<std::pair<int, std::int64_t>> enviados;
  tarefa.aoProgresso = [&](int p, const std::string&) {
    progressos.push_back(p);
    relogio.xAvancar(300);
  };
  tarefa.enviar = [&](const std::string& texto) {
    const json m = json::parse(texto);
    if (m["tipo"] == "progressoBackup") {
      enviados.emplace_back(m["percentual"].get<int>(), relogio.xnAgoraMs());
    }
    return true;
  };
  tarefa.pedido = {56, "arq", ""};
  const ResultadoBackup r = xoExecutarTarefaBackup(tarefa, relogio);
  ASSERT_TRUE(r.conferido) << r.mensagem;
  // Proves that the cut and the resumption really took place; otherwise the timing checks below
  // would say nothing about them.
  EXPECT_NE(xaLog().find("; retomando em "), std::string::npos) << xaLog();
  // At least two reports, so that the loop has a pair to compare.
  ASSERT_GE(enviados.size(), 2u);
  EXPECT_EQ(enviados.back().first, 100);
  for (std::size_t i = 1; i < enviados.size(); ++i) {
    if (enviados[i].first == 100) continue;
    // With 300 ms per step, four steps (1200 ms) are the least that passes, as three give 900. A
    // limiter started afresh on resumption could report too early and fail here.
    EXPECT_GT(enviados[i].second - enviados[i - 1].second, 1000)
        << enviados[i - 1].first << " e depois " << enviados[i].first;
  }
  EXPECT_GT(progressos.size(), enviados.size());
}

TEST_F(TarefaBackupTeste, FalhasDoPedidoDoIdSemErroBackup) {
  // The message comes from the server's "erro" text when there is one, otherwise from the HTTP
  // status. A 200 without pedidoId is a failure too.
  const struct {
    json regra;
    std::string mensagem;
  } casos[] = {
      {{{"status", 403}, {"corpo", R"({"erro":"cliente sem contrato de backup"})"}},
       "cliente sem contrato de backup"},
      {{{"status", 403}}, "servidor recusou o pedido (HTTP 403)"},
      {{{"status", 200}, {"corpo", R"({"id":1})"}},
       "resposta inválida do servidor: resposta sem pedidoId"},
  };
  for (const auto& caso : casos) {
    ASSERT_TRUE(servidor.xoComando({{"cmd", "limpar"}})["ok"].get<bool>());
    json regra = caso.regra;
    regra["caminho"] = "/api/backup/pedido";
    ASSERT_TRUE(servidor.xlResponder(regra));
    tarefa.pedido = {0, "arq", ""};
    const ResultadoBackup r = xoExecutarTarefaBackup(tarefa, xoRelogioSistema());
    EXPECT_FALSE(r.conferido);
    EXPECT_FALSE(r.enviado);
    EXPECT_EQ(r.mensagem, caso.mensagem);
    EXPECT_NE(xaLog().find("pedido de backup: " + caso.mensagem), std::string::npos);
  }
  // Nothing at all went to support in the three cases: no number was obtained that an erroBackup
  // could refer to.
  EXPECT_TRUE(enviados.empty());
}

TEST_F(TarefaBackupTeste, FalhaDeUmPedidoDoSuporteVaiComoErroBackup) {
  ProgressoBackup nada;
  tarefa.pedido = {55, "arq", ""};
  json falhas = json::array();
  // The failures must cover every creation attempt the task makes, or a later one would succeed.
  // Raise the count if the task comes to try more often.
  for (int i = 0; i < 8; ++i) falhas.push_back({{"metodo", "POST"}, {"status", 503}});
  ASSERT_TRUE(servidor.xoComando({{"cmd", "tus_falhas"}, {"falhas", falhas}})["ok"].get<bool>());
  const ResultadoBackup r = xoExecutarTarefaBackup(tarefa, xoRelogioSistema());
  EXPECT_TRUE(r.informarFalha);
  const std::vector<json> erros = xoDoTipo("erroBackup");
  // One report for the whole run, however many attempts failed, with the same text as the result.
  ASSERT_EQ(erros.size(), 1u);
  EXPECT_EQ(erros[0]["pedidoId"], 55);
  EXPECT_EQ(erros[0]["mensagem"], r.mensagem);
  EXPECT_EQ(r.mensagem, "falha no envio: criação do upload recusada pelo servidor (HTTP 503)");
}

}  // namespace
}  // namespace vantor
