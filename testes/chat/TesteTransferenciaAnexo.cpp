/*
 * Checks the rules an attachment transfer keeps: how often progress is reported, how it is worded,
 * how many bytes a download may take and which text a failed reply gives. The limiter is fed
 * rising times and carries its last report from call to call. The other tests compare independent
 * calls with fixed results.
 */
#include "chat/TransferenciaAnexo.h"

#include <gtest/gtest.h>

namespace vantor {
namespace {

TEST(TransferenciaAnexo, ProgressoNoMaximoACada250ms) {
  LimitadorProgresso limitador;
  // Times are in nanoseconds, so one millisecond is 1,000,000.
  const std::int64_t ms = 1'000'000;
  EXPECT_TRUE(limitador.xlReportar(5 * ms));     // the first at once
  EXPECT_FALSE(limitador.xlReportar(205 * ms));  // 200 ms later
  // One nanosecond short of 250 ms is still too early.
  EXPECT_FALSE(limitador.xlReportar(5 * ms + 249'999'999));
  EXPECT_TRUE(limitador.xlReportar(255 * ms));  // 250 ms after the last report
  // The refused calls moved nothing, but the report at 255 ms did: only 45 ms have passed since.
  EXPECT_FALSE(limitador.xlReportar(300 * ms));
}

TEST(TransferenciaAnexo, TextosDoPercentual) {
  struct Caso {
    unsigned long long feito, total;
    const char* texto;
  };
  // A count above the total stays at 100%. A total of 0 gives no percentage, so the bytes done are
  // shown: 1572864 / 1048576 = 1,5 MB.
  for (const Caso& caso :
       {Caso{0, 10, "0%"}, Caso{37, 100, "37%"}, Caso{10, 10, "100%"}, Caso{20, 10, "100%"},
        Caso{1572864, 0, "1,5 MB"}, Caso{0, 0, "0 bytes"}}) {
    EXPECT_EQ(xaPercentual(caso.feito, caso.total), caso.texto) << caso.feito << "/" << caso.total;
  }
}

TEST(TransferenciaAnexo, LimiteDoDownload) {
  const std::int64_t mib = 1048576;
  // The larger of the two sizes wins and gets 65536 bytes of slack; the sum is capped at 512 MiB.
  EXPECT_EQ(xnLimiteDownloadAnexo(20 * mib, 30 * mib), 30u * mib + 65536);
  EXPECT_EQ(xnLimiteDownloadAnexo(20 * mib, 1), 20u * mib + 65536);
  EXPECT_EQ(xnLimiteDownloadAnexo(20 * mib, 600 * mib), 512u * mib);
  // The slack brings this sum to exactly 512 MiB, the cap itself.
  EXPECT_EQ(xnLimiteDownloadAnexo(20 * mib, 512 * mib - 65536), 512u * mib);
  // A negative announced size counts as a huge unsigned one: still capped.
  EXPECT_EQ(xnLimiteDownloadAnexo(20 * mib, -1), 512u * mib);
}

TEST(TransferenciaAnexo, ErroDeCadaResposta) {
  struct Caso {
    bool concluida;
    long status;
    std::string corpo, erro, texto;
  };
  const std::vector<Caso> casos = {
      {true, 401, R"({"erro":"token inválido"})", "", "token inválido"},
      {true, 413, "", "", "arquivo grande demais para o servidor"},
      {true, 500, "<html>", "", "o servidor recusou (HTTP 500)"},
      {false, 0, "", "cancelado", "cancelado"},
      {false, 0, "", "arquivo maior que o permitido",
       "sem conexão com o servidor (arquivo maior que o permitido)"},
  };
  // The server's own "erro" text wins over the status; a body that is not JSON falls back to the
  // HTTP code.
  for (const Caso& caso : casos) {
    RespostaHttp resposta;
    resposta.concluida = caso.concluida;
    resposta.status = caso.status;
    resposta.corpo = caso.corpo;
    resposta.erro = caso.erro;
    EXPECT_EQ(xaErroAnexo(resposta), caso.texto);
  }
}

}  // namespace
}  // namespace vantor
