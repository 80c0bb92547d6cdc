/*
 * Tests for xoAguardarConferencia, which queries the situation of a backup request until the
 * server's answer settles it, the deadline passes or a flag cancels it. The answers come from a
 * scripted Roteiro instead of the network, and most waits run on a RelogioTeste, so that the
 * number of queries is exact and no real time is spent. Roteiro goes in through std::ref, because
 * its call counter is read after the wait ends. One part of the cancellation test uses the
 * system's clock and a second thread.
 */
#include "backup/ConferenciaBackup.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "base/Arquivos.h"
#include "base/Tempo.h"
#include "base/Texto.h"
#include "testes/backup/PastaBackup.h"
#include "testes/comum/LogTeste.h"
#include "testes/comum/RelogioTeste.h"

namespace vantor {
namespace {

using R = ResultadoConferenciaBackup;

RespostaHttp xoResposta(long status, const std::string& corpo) {
  RespostaHttp r;
  r.concluida = true;
  r.status = status;
  r.corpo = corpo;
  return r;
}
RespostaHttp xoSemResposta() {
  RespostaHttp r;
  r.erro = "Timeout was reached";
  return r;
}

// Answers in order; the last one repeats.
struct Roteiro {
  // Must hold at least one answer: with none, size() - 1 would wrap around and the index would
  // fall outside the vector.
  std::vector<RespostaHttp> respostas;
  int chamadas = 0;
  RespostaHttp operator()() {
    // chamadas goes on counting after the answers run out, and only the index is held at the last
    // one. With 3 answers the fifth call returns index 2 and leaves chamadas at 5.
    const std::size_t i = std::min<std::size_t>(chamadas++, respostas.size() - 1);
    return respostas[i];
  }
};

const std::string kPendente = R"({"pedidoId":42,"status":"pendente"})";
const std::string kEnviando = R"({"pedidoId":42,"status":"enviando"})";
const std::string kRecebido = R"({"pedidoId":42,"status":"recebido"})";

class Conferencia : public testes::PastaBackup {
 protected:
  void SetUp() override {
    PastaBackup::SetUp();
    marcaLog.xMarcar();
  }
  std::string xaLog() { return marcaLog.xaTexto(); }
  testes::MarcaLog marcaLog;
  testes::RelogioTeste relogio;
};

TEST_F(Conferencia, DesfechoPorSequenciaDeRespostas) {
  struct Caso {
    const char* nome;
    std::vector<RespostaHttp> respostas;
    int desfecho;
    std::string mensagem;
    int chamadas;  // 0: until the deadline (several)
  };
  // A "recebido", an "erro", a 404 or a 403 settles the matter at that query. Statuses 408, 429,
  // 500, 503, 302 and 204, like a missing answer, only lead to another query, so the row of
  // passing failures takes 7 of them plus the final "recebido", 8 calls. A text sent by the server
  // takes precedence over the built-in message.
  const Caso casos[] = {
      {"recebido de imediato", {xoResposta(200, kRecebido)}, R::Conferido, "", 1},
      {"pendente, enviando, recebido",
       {xoResposta(200, kPendente), xoResposta(200, kEnviando), xoResposta(200, kRecebido)},
       R::Conferido,
       "",
       3},
      {"erro com mensagem",
       {xoResposta(200, kPendente),
        xoResposta(200, R"({"pedidoId":42,"status":"erro","mensagem":"zip corrompido"})")},
       R::Recusado,
       "zip corrompido",
       2},
      {"erro sem mensagem",
       {xoResposta(200, R"({"pedidoId":42,"status":"erro"})")},
       R::Recusado,
       "o servidor rejeitou o backup",
       1},
      {"404 com texto da API",
       {xoResposta(404, R"({"erro":"pedido expirado"})")},
       R::Recusado,
       "pedido expirado",
       1},
      {"404 vazio",
       {xoResposta(404, "")},
       R::Recusado,
       "o servidor não encontrou este pedido de backup",
       1},
      {"403 vazio",
       {xoResposta(403, "")},
       R::Recusado,
       "o servidor recusou a consulta da situação (HTTP 403)",
       1},
      {"falhas passageiras e depois recebido",
       {xoResposta(429, ""), xoResposta(408, ""), xoResposta(500, ""), xoResposta(503, ""),
        xoSemResposta(), xoResposta(302, ""), xoResposta(204, ""), xoResposta(200, kRecebido)},
       R::Conferido,
       "",
       8},
      {"sempre pendente", {xoResposta(200, kPendente)}, R::SemConfirmacao, "", 0},
      {"sempre 503", {xoResposta(503, "")}, R::SemConfirmacao, "", 0},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    Roteiro roteiro{caso.respostas};
    // On a clock that only the waits move: a query every 5 ms from 0 to the
    // deadline of 150 ms when only the deadline ends the wait.
    testes::RelogioTeste relogio;
    const R r = xoAguardarConferencia(42, std::ref(roteiro), 5, 150, nullptr, relogio);
    EXPECT_EQ(r.desfecho, caso.desfecho) << roteiro.chamadas;
    EXPECT_EQ(r.mensagem, caso.mensagem);
    // Queries at 0, 5, 10 and so on up to 150 ms, both ends included: 150 / 5 + 1 = 31.
    EXPECT_EQ(roteiro.chamadas, caso.chamadas > 0 ? caso.chamadas : 31);
  }
}

TEST_F(Conferencia, RespostaInvalidaAvisaUmaVezESegueEsperando) {
  // Three ways of being invalid under HTTP 200: the id of another request, an unknown extra field
  // and a body that is not JSON. None of them ends the wait, and the fourth answer concludes it.
  Roteiro roteiro{{xoResposta(200, R"({"pedidoId":41,"status":"recebido"})"),
                   xoResposta(200, R"({"pedidoId":42,"status":"recebido","extra":1})"),
                   xoResposta(200, "não é json"), xoResposta(200, kRecebido)}};
  const R r = xoAguardarConferencia(42, std::ref(roteiro), 1, 5000, nullptr, relogio);
  EXPECT_EQ(r.desfecho, R::Conferido);
  EXPECT_EQ(roteiro.chamadas, 4);
  const std::string log = xaLog();
  const std::string aviso = "situação do backup: resposta inválida do servidor (";
  const auto primeiro = log.find(aviso);
  ASSERT_NE(primeiro, std::string::npos) << log;
  // The one warning carries the reason of the first invalid answer, the id mismatch; the two later
  // ones add no second warning.
  EXPECT_NE(log.find("pedidoId da situação não confere", primeiro), std::string::npos) << log;
  EXPECT_EQ(log.find(aviso, primeiro + 1), std::string::npos) << log;
}

TEST_F(Conferencia, PrazoZeroAindaConsultaUmaVez) {
  Roteiro roteiro{{xoResposta(200, kPendente)}};
  // The interval of 2000 ms is longer than the whole deadline, yet no wait is recorded: the query
  // comes before the deadline check.
  const R r = xoAguardarConferencia(42, std::ref(roteiro), 2000, 0, nullptr, relogio);
  EXPECT_TRUE(relogio.xoEsperas().empty());
  EXPECT_EQ(r.desfecho, R::SemConfirmacao);
  EXPECT_EQ(roteiro.chamadas, 1);
}

TEST_F(Conferencia, CancelamentoDuranteAEsperaEDuranteAConsulta) {
  std::atomic<bool> cancelar{true};
  Roteiro nenhuma{{xoResposta(200, kRecebido)}};
  // With the flag already set the wait ends before the first query, even though a conclusive
  // answer was ready.
  R r = xoAguardarConferencia(42, std::ref(nenhuma), 10, 1000, &cancelar, relogio);
  EXPECT_EQ(r.desfecho, R::Cancelado);
  EXPECT_EQ(r.mensagem, "acompanhamento da conferência cancelado");
  EXPECT_EQ(nenhuma.chamadas, 0);

  // Set during a sleep of 60 s of the system's clock (the one taken when no
  // clock is given): the wait ends within about 100 ms.
  cancelar = false;
  Roteiro pendente{{xoResposta(200, kPendente)}};
  std::thread cancelador([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    cancelar = true;
  });
  const auto inicio = std::chrono::steady_clock::now();
  r = xoAguardarConferencia(42, std::ref(pendente), 60000, 120000, &cancelar);
  cancelador.join();
  EXPECT_EQ(r.desfecho, R::Cancelado);
  // The bound is loose for busy machines but far below the 60 s interval, so a sleep that ignored
  // the flag would fail here.
  EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(10));

  // Set during a query whose answer is conclusive: the answer wins.
  cancelar = false;
  const R conclusivo = xoAguardarConferencia(
      42,
      [&] {
        cancelar = true;
        return xoResposta(200, kRecebido);
      },
      10, 1000, &cancelar, relogio);
  EXPECT_EQ(conclusivo.desfecho, R::Conferido);
}

}  // namespace
}  // namespace vantor
