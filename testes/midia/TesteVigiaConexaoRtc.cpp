/*
 * Checks when VigiaConexaoRtc declares a connection dead because the other end stopped confirming.
 * Each scenario feeds one watcher a series of looks in time order through xoOlhar, which takes the
 * clock as an argument, so nothing here waits. Two deadlines are covered: bytes pending with no
 * new confirmation, and an announced channel that is not confirmed. The watcher remembers earlier
 * looks, so their order and spacing decide the result.
 */
#include "midia/VigiaConexaoRtc.h"

#include <gtest/gtest.h>

namespace vantor {
namespace {

using V = VigiaConexaoRtc;

CanalVigiado xoCanal(const char* rotulo, bool confirmado, std::uint64_t pendentes,
                     std::int64_t anunciadoEm = 0, std::uint64_t confirmados = 0) {
  CanalVigiado c;
  c.confirmados = confirmados;
  c.rotulo = rotulo;
  // A negative time stands for a channel not announced yet, whose confirmation deadline must not
  // run.
  c.anunciado = anunciadoEm >= 0;
  c.anunciadoEm = anunciadoEm;
  c.confirmado = confirmado;
  c.pendentes = pendentes;
  return c;
}

// One look of a scenario: the time, whether the connection is up, the
// channels ("entrada", "video") and whether this look fails the connection.
struct Olhar {
  std::int64_t agora;
  bool conectada;
  CanalVigiado entrada;
  CanalVigiado video;
  bool falha;
};

struct Cenario {
  const char* nome;
  std::int64_t conectadaEm;
  std::vector<Olhar> olhares;
  // Null when no look in the scenario is expected to fail.
  const char* motivo;  // of the failing look
};

TEST(VigiaConexaoRtc, FalhaSoQuandoAOutraPontaDeixaDeConfirmar) {
  // Looks are placed one millisecond before a deadline and right on it, so an off-by-one in the
  // comparison shows. The expected reasons spell out 15 s and 10 s, so they must be kept in step
  // with these constants.
  const std::int64_t semDados = V::kSemConfirmacaoDadosMs;
  const std::int64_t semCanal = V::kEsperaConfirmacaoCanalMs;
  // Progress is a growing confirmed count, not a shrinking queue: one byte more (100 to 101) at
  // 16000 restarts the 15 s, so 30999 still passes, while a queue going from 9000 to 7000 with the
  // count at 500 fails. The data deadline runs from the last look with nothing pending: idle at
  // 2000 and stuck from 2250 fails at 17000. The channel deadline runs from the later of
  // connection and announcement: announced at 4000, connected at 5000, it fails at 15000.
  const Cenario cenarios[] = {
      {"o que ela confirma, por pouco que seja, não é falha",
       1000,
       {{1000, true, xoCanal("entrada", true, 0), xoCanal("video", true, 50000, 0, 100), false},
        {1000 + semDados - 1, true, xoCanal("entrada", true, 0),
         xoCanal("video", true, 60000, 0, 100), false},
        {1000 + semDados, true, xoCanal("entrada", true, 0), xoCanal("video", true, 59999, 0, 101),
         false},
        {1000 + 2 * semDados - 1, true, xoCanal("entrada", true, 0),
         xoCanal("video", true, 59999, 0, 101), false}},
       nullptr},
      {"uma fila que cresce enquanto ela confirma é rede lenta, não falha",
       1000,
       {{1000, true, xoCanal("entrada", true, 0), xoCanal("video", true, 10000, 0, 0), false},
        {1000 + semDados / 2, true, xoCanal("entrada", true, 0),
         xoCanal("video", true, 400000, 0, 300000), false},
        {1000 + semDados, true, xoCanal("entrada", true, 0),
         xoCanal("video", true, 800000, 0, 600000), false},
        {1000 + 2 * semDados, true, xoCanal("entrada", true, 0),
         xoCanal("video", true, 1600000, 0, 1200000), false},
        {1000 + 3 * semDados, true, xoCanal("entrada", true, 0),
         xoCanal("video", true, 3200000, 0, 1800000), false}},
       nullptr},
      {"uma fila que encolhe sem nada confirmado não é progresso",
       1000,
       {{1000, true, xoCanal("entrada", true, 0), xoCanal("video", true, 9000, 0, 500), false},
        {1000 + semDados - 1, true, xoCanal("entrada", true, 0),
         xoCanal("video", true, 8000, 0, 500), false},
        {1000 + semDados, true, xoCanal("entrada", true, 0), xoCanal("video", true, 7000, 0, 500),
         true}},
       "a outra ponta não confirma o que recebe há 15 s (7000 bytes esperando no canal \"video\")"},
      {"bytes parados pelo prazo inteiro falham a conexão",
       1000,
       {{2000, true, xoCanal("entrada", true, 0), xoCanal("video", true, 0), false},
        {2250, true, xoCanal("entrada", true, 0), xoCanal("video", true, 70000), false},
        {2000 + semDados - 1, true, xoCanal("entrada", true, 0), xoCanal("video", true, 70000),
         false},
        {2000 + semDados, true, xoCanal("entrada", true, 0), xoCanal("video", true, 70000), true},
        // Once only.
        {2000 + 3 * semDados, true, xoCanal("entrada", true, 0), xoCanal("video", true, 70000),
         false}},
       "a outra ponta não confirma o que recebe há 15 s (70000 bytes esperando no canal \"video\")"},
      {"enquanto a conexão não está de pé, bytes parados não contam",
       1000,
       {{1000, false, xoCanal("entrada", true, 0), xoCanal("video", true, 500), false},
        {1000 + 2 * semDados, false, xoCanal("entrada", true, 0), xoCanal("video", true, 500),
         false},
        {1000 + 2 * semDados + 1, true, xoCanal("entrada", true, 0), xoCanal("video", true, 500),
         false}},
       nullptr},
      {"canal anunciado e nunca confirmado",
       5000,
       {{4000, true, xoCanal("entrada", true, 0, 0), xoCanal("video", false, 0, 4000), false},
        {5000 + semCanal - 1, true, xoCanal("entrada", true, 0, 0),
         xoCanal("video", false, 0, 4000), false},
        {5000 + semCanal, true, xoCanal("entrada", true, 0, 0), xoCanal("video", false, 0, 4000),
         true}},
       "a outra ponta não confirmou o canal \"video\" em 10 s"},
      {"o prazo do canal conta do anúncio quando ele vem depois da conexão",
       1000,
       {{20000, true, xoCanal("entrada", true, 0, 0), xoCanal("video", false, 0, 20000), false},
        {20000 + semCanal - 1, true, xoCanal("entrada", true, 0, 0),
         xoCanal("video", false, 0, 20000), false}},
       nullptr},
      {"canal ainda não anunciado não espera confirmação",
       1000,
       {{1000 + 5 * semCanal, true, xoCanal("entrada", true, 0, 0),
         xoCanal("video", false, 0, -1), false}},
       nullptr},
  };
  for (const Cenario& c : cenarios) {
    SCOPED_TRACE(c.nome);
    // A fresh watcher for each scenario, since a failure is reported once and the timing state
    // carries over between looks.
    VigiaConexaoRtc vigia;
    std::string motivo;
    for (const Olhar& o : c.olhares) {
      const FalhaVigia f = vigia.xoOlhar(o.agora, c.conectadaEm, o.conectada, {o.entrada, o.video});
      EXPECT_EQ(f.falhou, o.falha) << "em " << o.agora << ": " << f.motivo;
      // Kept outside the loop because a later look can be clean again after the one that failed.
      if (f.falhou) motivo = f.motivo;
    }
    // Also catches a scenario that should stay quiet but produced a reason.
    EXPECT_EQ(motivo, c.motivo ? c.motivo : "");
  }
}

// A closed channel holds nobody back and its stuck bytes are no failure;
// a connection that never came up is ICE's to fail, not ours.
TEST(VigiaConexaoRtc, CanalFechadoEConexaoQueNuncaSubiuNaoFalham) {
  VigiaConexaoRtc vigia;
  // Unconfirmed and with 90000 bytes stuck, this channel would pass both deadlines by 60000 if it
  // were open.
  CanalVigiado video = xoCanal("video", false, 90000, 0);
  video.fechado = true;
  for (std::int64_t t : {0, 60000, 120000}) {
    EXPECT_FALSE(vigia.xoOlhar(t, 0, true, {xoCanal("entrada", true, 0), video}).falhou);
  }
  VigiaConexaoRtc nunca;
  for (std::int64_t t : {0, 60000, 120000}) {
    // Here -1 means no connection time exists, so neither deadline has a starting point, even with
    // ten bytes pending.
    EXPECT_FALSE(nunca.xoOlhar(t, -1, false, {xoCanal("entrada", false, 10, 0)}).falhou);
  }
}

}  // namespace
}  // namespace vantor
