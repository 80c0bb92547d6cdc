/*
 * Checks the state machine of a support call by feeding it events and comparing what it answers
 * and what it remembers. Most tests are tables: each row brings a new machine to a starting point,
 * fires one event, then compares the returned AcaoChamado and a Retrato of the fields. The
 * remaining checks keep one machine through several events, for rules that show only over time,
 * such as late answers and repeated connection losses. Time enters as an argument in milliseconds,
 * so limits are tested to the exact millisecond without waiting.
 */
#include "app/sessao/MaquinaChamado.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace vantor {

// Prints {40, 41} as "[40,41]" and an empty list as "[]". Argument-dependent lookup does not
// search this namespace for a std::vector, so the operator has to be declared before both PrintTo
// functions that use it.
static std::ostream& operator<<(std::ostream& s, const std::vector<int64_t>& ids) {
  s << "[";
  for (size_t i = 0; i < ids.size(); ++i) s << (i ? "," : "") << ids[i];
  return s << "]";
}

// gtest finds PrintTo through the argument's namespace, so this one stays beside AcaoChamado and
// outside the unnamed namespace below. Without it a failed row would not show the fields by name.
void PrintTo(const AcaoChamado& a, std::ostream* s) {
  *s << "{iniciar=" << a.iniciarSessao << " encerrar=" << a.encerrarSessao
     << " cancelar=" << a.cancelar << " semResposta=" << a.semResposta
     << " queda=" << a.quedaNoAtendimento << " erro=" << a.erroServidor
     << " trocou=" << a.atendenteTrocou << "}";
}

namespace {

using E = EstadoChamado;
using Maquina = MaquinaChamado;

// Not zero, so that a limit counted from zero instead of from the hand-over would fail: the 30000
// ms limit ends at 31000 here.
constexpr int64_t kEnvio = 1000;
constexpr int64_t kId = 7;

// The fields a caller may look at after an event.
struct Retrato {
  // The defaults are those of a new machine, so a row names just what differs from it: {.orfas =
  // 1} is a free machine with one answer still due.
  E estado = E::Livre;
  int64_t chamadoId = 0;
  int64_t posicao = 0;
  std::string nome{};
  int orfas = 0;
  std::vector<int64_t> pendentes{};
  bool caida = false;
  // Compares member by member, the order of pendentes included. A field added here takes part in
  // each row's check, provided xoRetrato copies it too.
  bool operator==(const Retrato&) const = default;
};

void PrintTo(const Retrato& r, std::ostream* s) {
  *s << "{estado=" << static_cast<int>(r.estado) << " id=" << r.chamadoId << " pos=" << r.posicao
     << " nome=" << r.nome << " orfas=" << r.orfas << " pendentes=" << r.pendentes
     << " caida=" << r.caida << "}";
}

// Filled by position, so the order must follow the declaration of Retrato. chamadoId and posicao
// have the same type, and swapping them would still compile.
Retrato xoRetrato(const Maquina& m) {
  return {m.estado,        m.chamadoId,      m.posicao,
          m.nomeAtendente, m.respostasOrfas, m.cancelamentosPendentes,
          m.conexaoCaida};
}

// Starting points.
void Livre(Maquina&) {}
// A failed ASSERT_TRUE returns from this function alone: the failure is recorded, but the caller
// goes on with the machine as it is. These helpers return void because ASSERT_TRUE requires it.
void ChamandoNaoEnviado(Maquina& m) { ASSERT_TRUE(m.xlIniciarChamada()); }
void ChamandoEnviado(Maquina& m) {
  ASSERT_TRUE(m.xlIniciarChamada());
  m.xChamadaEnviada(kEnvio);
}
// The request has to be sent first: a free machine would answer this same event by cancelling the
// call instead of queueing it.
void NaFila(Maquina& m) {
  ChamandoEnviado(m);
  m.xoAoEmFila(kId, 3);
}
void Atendido(Maquina& m) {
  ChamandoEnviado(m);
  m.xoAoAceito(kId, "Ana");
}
// The connection falls at 5000, the instant from which the tick rows count their 60000 ms.
void AtendidoSemConexao(Maquina& m) {
  Atendido(m);
  m.xoAoMudarWs(false, 5000);
}
// A request given up by the tick leaves one answer still due.
void LivreComOrfa(Maquina& m) {
  // 31001 is the first millisecond past the limit. The machine ends up free again with
  // respostasOrfas at 1.
  ChamandoEnviado(m);
  m.xoAoTique(kEnvio + 30001, true);
}
// Two answers are now due, one for each request, and the machine takes the first to arrive as
// belonging to the abandoned one.
void ChamandoEnviadoComOrfa(Maquina& m) {
  LivreComOrfa(m);
  ChamandoEnviado(m);
}
void ChamandoNaoEnviadoComOrfa(Maquina& m) {
  LivreComOrfa(m);
  ChamandoNaoEnviado(m);
}

struct Caso {
  const char* nome;
  // The actions returned while preparing are dropped; those of evento alone are compared with
  // acao.
  std::function<void(Maquina&)> preparar;
  std::function<AcaoChamado(Maquina&)> evento;
  AcaoChamado acao;
  Retrato depois;
  // Built by a constructor, not as an aggregate: GCC 12 at -O3 otherwise warns
  // (-Wmaybe-uninitialized) on the vector inside `acao` while it unwinds a
  // half-built table.
  Caso(const char* n, std::function<void(Maquina&)> p, std::function<AcaoChamado(Maquina&)> e,
       AcaoChamado a, Retrato d)
      : nome(n),
        preparar(std::move(p)),
        evento(std::move(e)),
        acao(std::move(a)),
        depois(std::move(d)) {}
};

AcaoChamado Cancelar(int64_t id) { return {.cancelar = {id}}; }

const Retrato kLivre{};
// Stands for a request both before and after it is sent, since Retrato leaves pedidoEnviado out.
// Tests that care about the difference read that field directly.
const Retrato kChamando{E::Chamando};
const Retrato kFila{E::EmFila, kId, 3};
// The position is 0 even when the call came from place 3 in the queue: being accepted clears it.
const Retrato kAtendido{E::EmAtendimento, kId, 0, "Ana"};

// A new machine for each row keeps rows independent of their order. The event must run before the
// snapshot is taken, and EXPECT lets the remaining rows run after a failure.
void xConferir(const std::vector<Caso>& casos) {
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Maquina m;
    c.preparar(m);
    EXPECT_EQ(c.evento(m), c.acao);
    EXPECT_EQ(xoRetrato(m), c.depois);
  }
}

TEST(MaquinaChamado, NovaMaquinaLivreEVazia) {
  Maquina m;
  EXPECT_EQ(xoRetrato(m), kLivre);
  EXPECT_FALSE(m.pedidoEnviado);
  EXPECT_EQ(m.instanteEnvio, 0);
  EXPECT_EQ(m.instanteQueda, 0);
}

TEST(MaquinaChamado, InicioEnvioEFalhaAntesDeEnviar) {
  struct Inicio {
    const char* nome;
    std::function<void(Maquina&)> preparar;
    bool aceito;
    Retrato depois;
  };
  // A refused start must also leave the call under way untouched, hence the snapshot beside the
  // returned value.
  for (const Inicio& c : std::vector<Inicio>{{"livre", Livre, true, kChamando},
                                             {"chamando", ChamandoEnviado, false, kChamando},
                                             {"na fila", NaFila, false, kFila},
                                             {"atendido", Atendido, false, kAtendido}}) {
    SCOPED_TRACE(c.nome);
    Maquina m;
    c.preparar(m);
    EXPECT_EQ(m.xlIniciarChamada(), c.aceito);
    EXPECT_EQ(xoRetrato(m), c.depois);
  }

  auto falha = [](Maquina& m) { return m.xoFalhaAntesDeEnviar(); };
  // The failure undoes a request only while it is unsent. Once sent, an answer may still come, so
  // the state stays as it was.
  xConferir({
      {"falha antes de enviar", ChamandoNaoEnviado, falha, {}, kLivre},
      {"falha depois de enviado", ChamandoEnviado, falha, {}, kChamando},
      {"falha na fila", NaFila, falha, {}, kFila},
  });

  Maquina m;
  m.xChamadaEnviada(500);  // free: ignored
  EXPECT_FALSE(m.pedidoEnviado);
  ASSERT_TRUE(m.xlIniciarChamada());
  m.xChamadaEnviada(500);
  m.xChamadaEnviada(900);  // the first hand-over counts
  EXPECT_TRUE(m.pedidoEnviado);
  EXPECT_EQ(m.instanteEnvio, 500);
}

TEST(MaquinaChamado, TiqueLimitesExatos) {
  // The inner lambda captures by copy because it is called from the table long after this outer
  // call has returned.
  auto tique = [](int64_t agora, bool autenticado) {
    return [=](Maquina& m) { return m.xoAoTique(agora, autenticado); };
  };
  Retrato caida = kAtendido;
  caida.caida = true;
  Retrato livreComOrfa{.orfas = 1};
  // Giving up on a fallen call asks for no cancel at once; the id is kept until the connection is
  // authenticated again.
  Retrato livreComPendente{.pendentes = {kId}};
  // Both limits are strict: 31000 and 65000 still wait, 31001 and 65001 give up. An authenticated
  // tick does not end a fallen call, however late, yet leaves conexaoCaida set, as xoAoMudarWs is
  // what clears it.
  xConferir({
      {"resposta aos 30000 ms", ChamandoEnviado, tique(kEnvio + 30000, true), {}, kChamando},
      {"resposta aos 30001 ms",
       ChamandoEnviado,
       tique(kEnvio + 30001, true),
       {.encerrarSessao = true, .semResposta = true},
       livreComOrfa},
      {"pedido ainda não enviado não expira",
       ChamandoNaoEnviado,
       tique(999999, true),
       {},
       kChamando},
      {"fila não expira", NaFila, tique(9999999, false), {}, kFila},
      {"queda aos 60000 ms", AtendidoSemConexao, tique(5000 + 60000, false), {}, caida},
      {"queda aos 60001 ms",
       AtendidoSemConexao,
       tique(5000 + 60001, false),
       {.encerrarSessao = true, .quedaNoAtendimento = true},
       livreComPendente},
      {"queda vencida mas já autenticado",
       AtendidoSemConexao,
       tique(5000 + 60001, true),
       {},
       caida},
      {"atendido sem queda", Atendido, tique(9999999, false), {}, kAtendido},
      {"livre", Livre, tique(9999999, false), {}, kLivre},
  });
}

TEST(MaquinaChamado, MudancasDaConexao) {
  auto ws = [](bool autenticado) {
    return [=](Maquina& m) { return m.xoAoMudarWs(autenticado, 5000); };
  };
  Retrato caida = kAtendido;
  caida.caida = true;
  // Wraps a starting point and adds two ids to cancel, so the row can check that they come out in
  // the order they were stored.
  auto comPendentes = [](std::function<void(Maquina&)> antes) {
    return [=](Maquina& m) {
      antes(m);
      m.xGuardarCancelamento(40);
      m.xGuardarCancelamento(41);
    };
  };
  Retrato chamandoSemOrfa = kChamando;
  // What a loss leaves depends on how far the call got. A queued call has an id, which is kept for
  // cancelling; a sent request has none yet and is dropped without counting an orphan, unlike in
  // xoAoDesconectar; an unsent one stays.
  xConferir({
      // Authenticated again: orphans forgotten, pending ids handed out once.
      {"autenticado livre", comPendentes(LivreComOrfa), ws(true), {.cancelar = {40, 41}}, kLivre},
      {"autenticado chamando",
       comPendentes(ChamandoEnviadoComOrfa),
       ws(true),
       {.cancelar = {40, 41}},
       chamandoSemOrfa},
      {"autenticado na fila", NaFila, ws(true), {}, kFila},
      {"autenticado atendido sem queda", Atendido, ws(true), {}, kAtendido},
      {"autenticado depois da queda",
       AtendidoSemConexao,
       ws(true),
       {.iniciarSessao = true},
       kAtendido},
      // Lost.
      {"perdida na fila", NaFila, ws(false), {.encerrarSessao = true}, {.pendentes = {kId}}},
      {"perdida no atendimento", Atendido, ws(false), {.encerrarSessao = true}, caida},
      {"perdida de novo no atendimento",
       AtendidoSemConexao,
       ws(false),
       {.encerrarSessao = true},
       caida},
      {"perdida com pedido enviado", ChamandoEnviado, ws(false), {.encerrarSessao = true}, kLivre},
      {"perdida com pedido não enviado", ChamandoNaoEnviado, ws(false), {}, kChamando},
      {"perdida livre", Livre, ws(false), {}, kLivre},
  });
}

TEST(MaquinaChamado, ChamadoEmFila) {
  auto fila = [](int64_t id, int64_t pos) {
    return [=](Maquina& m) { return m.xoAoEmFila(id, pos); };
  };
  Retrato fila9 = kFila;
  fila9.posicao = 9;
  // An answer is matched against orphans first, then against the call under way. Whatever belongs
  // to neither is cancelled by its own id, and call 7 stays as it was. A late queue notice for a
  // call already accepted does not send it back to the queue.
  xConferir({
      {"resposta órfã livre", LivreComOrfa, fila(50, 1), Cancelar(50), kLivre},
      {"resposta órfã com novo pedido", ChamandoEnviadoComOrfa, fila(50, 1), Cancelar(50),
       kChamando},
      {"pedido em curso", ChamandoEnviado, fila(kId, 3), {}, kFila},
      {"mesmo chamado, nova posição", NaFila, fila(kId, 9), {}, fila9},
      {"outro chamado na fila", NaFila, fila(8, 1), Cancelar(8), kFila},
      {"mesmo chamado já atendido", Atendido, fila(kId, 2), {}, kAtendido},
      {"outro chamado no atendimento", Atendido, fila(8, 2), Cancelar(8), kAtendido},
      {"livre sem órfãs", Livre, fila(50, 1), Cancelar(50), kLivre},
  });
}

TEST(MaquinaChamado, ChamadoAceito) {
  auto aceito = [](int64_t id, const char* nome) {
    return [=](Maquina& m) { return m.xoAoAceito(id, nome); };
  };
  Retrato bia = kAtendido;
  bia.nome = "Bia";
  // A repeated acceptance by the same name asks for the session to start again without ending it;
  // a new name asks for both. Acceptance of call 8 never displaces call 7.
  xConferir({
      {"resposta órfã livre", LivreComOrfa, aceito(50, "Ana"), Cancelar(50), kLivre},
      {"resposta órfã com novo pedido", ChamandoEnviadoComOrfa, aceito(50, "Ana"), Cancelar(50),
       kChamando},
      {"pedido em curso", ChamandoEnviado, aceito(kId, "Ana"), {.iniciarSessao = true}, kAtendido},
      {"mesmo chamado da fila", NaFila, aceito(kId, "Ana"), {.iniciarSessao = true}, kAtendido},
      {"outro chamado da fila", NaFila, aceito(8, "Ana"), Cancelar(8), kFila},
      {"repetido, mesma atendente",
       Atendido,
       aceito(kId, "Ana"),
       {.iniciarSessao = true},
       kAtendido},
      {"transferido",
       Atendido,
       aceito(kId, "Bia"),
       {.iniciarSessao = true, .encerrarSessao = true, .atendenteTrocou = true},
       bia},
      // Byte for byte: a case change is another name.
      {"nome com outra caixa",
       Atendido,
       aceito(kId, "ana"),
       {.iniciarSessao = true, .encerrarSessao = true, .atendenteTrocou = true},
       {E::EmAtendimento, kId, 0, "ana"}},
      {"outro chamado no atendimento", Atendido, aceito(8, "Ana"), Cancelar(8), kAtendido},
      {"livre sem órfãs", Livre, aceito(50, "Ana"), Cancelar(50), kLivre},
  });
}

TEST(MaquinaChamado, SessaoEncerradaErroEDesconectar) {
  auto encerrada = [](int64_t id) { return [=](Maquina& m) { return m.xoAoSessaoEncerrada(id); }; };
  auto erro = [](Maquina& m) { return m.xoAoErroServidor(); };
  auto desconectar = [](Maquina& m) { return m.xoAoDesconectar(); };
  const AcaoChamado encerrar{.encerrarSessao = true};
  // Id 0 is what a machine without a call holds, so the rows with encerrada(0) show that equal ids
  // are not enough: there must be a queued or accepted call. An error uses up an orphan if the
  // current request was sent too; with that request unsent, it ends the request and the orphan
  // stays.
  xConferir({
      {"encerrada na fila", NaFila, encerrada(kId), encerrar, kLivre},
      {"encerrada no atendimento", Atendido, encerrada(kId), encerrar, kLivre},
      {"encerrada de outro chamado", Atendido, encerrada(8), {}, kAtendido},
      {"encerrada chamando", ChamandoEnviado, encerrada(0), {}, kChamando},
      {"encerrada livre", Livre, encerrada(0), {}, kLivre},

      {"erro para pedido abandonado", ChamandoEnviadoComOrfa, erro, {}, kChamando},
      {"erro ao pedido",
       ChamandoEnviado,
       erro,
       {.encerrarSessao = true, .erroServidor = true},
       kLivre},
      {"erro com órfã e pedido ainda não enviado",
       ChamandoNaoEnviadoComOrfa,
       erro,
       {.encerrarSessao = true, .erroServidor = true},
       {.orfas = 1}},
      {"erro na fila", NaFila, erro, {}, kFila},
      {"erro no atendimento", Atendido, erro, {}, kAtendido},
      {"erro livre", Livre, erro, {}, kLivre},

      {"desconectar com pedido enviado", ChamandoEnviado, desconectar, encerrar, {.orfas = 1}},
      {"desconectar antes do envio", ChamandoNaoEnviado, desconectar, encerrar, kLivre},
      {"desconectar na fila",
       NaFila,
       desconectar,
       {.encerrarSessao = true, .cancelar = {kId}},
       kLivre},
      {"desconectar no atendimento",
       Atendido,
       desconectar,
       {.encerrarSessao = true, .cancelar = {kId}},
       kLivre},
      {"desconectar livre", Livre, desconectar, {}, kLivre},
  });
}

TEST(MaquinaChamado, GuardarCancelamentoSemRepetirNemIdDesconhecido) {
  Maquina m;
  m.xGuardarCancelamento(0);
  m.xGuardarCancelamento(-3);
  m.xGuardarCancelamento(12);
  m.xGuardarCancelamento(12);
  EXPECT_EQ(m.cancelamentosPendentes, (std::vector<int64_t>{12}));

  // A queued call lost with the connection, then the main window fails to
  // send the same id once more: it is kept once.
  NaFila(m);
  // The loss stores id 7 behind 12, and the next line offers 7 again.
  m.xoAoMudarWs(false, 2000);
  m.xGuardarCancelamento(kId);
  EXPECT_EQ(m.cancelamentosPendentes, (std::vector<int64_t>{12, kId}));
  EXPECT_EQ(m.xoAoMudarWs(true, 3000).cancelar, (std::vector<int64_t>{12, kId}));
  EXPECT_TRUE(m.cancelamentosPendentes.empty());
}

TEST(MaquinaChamado, RespostasAtrasadasDePedidosAbandonados) {
  Maquina m;
  LivreComOrfa(m);
  // The late answer is cancelled and uses up the orphan; the next one is
  // cancelled too because nothing is under way.
  EXPECT_EQ(m.xoAoAceito(50, "Ana"), Cancelar(50));
  EXPECT_EQ(m.respostasOrfas, 0);
  EXPECT_EQ(m.xoAoAceito(51, "Ana"), Cancelar(51));
  EXPECT_EQ(m.estado, E::Livre);

  // One orphan and a new request: the first queue answer belongs to the old
  // request, the second to the new one.
  LivreComOrfa(m);
  ChamandoEnviado(m);
  EXPECT_EQ(m.xoAoEmFila(50, 1), Cancelar(50));
  EXPECT_EQ(m.estado, E::Chamando);
  EXPECT_EQ(m.xoAoEmFila(60, 2), AcaoChamado{});
  EXPECT_EQ(m.estado, E::EmFila);
  EXPECT_EQ(m.chamadoId, 60);

  // "Desconectar" after sending counts an orphan too; a new login clears it.
  Maquina n;
  // Orphans do not block a new request, and each one abandoned after sending adds to the count.
  ChamandoEnviado(n);
  n.xoAoDesconectar();
  ChamandoEnviado(n);
  n.xoAoDesconectar();
  EXPECT_EQ(n.respostasOrfas, 2);
  n.xoAoMudarWs(true, 9000);
  EXPECT_EQ(n.respostasOrfas, 0);
}

TEST(MaquinaChamado, DuasQuedasContamDaPrimeiraEAutenticacaoZera) {
  Maquina m;
  Atendido(m);
  m.xoAoMudarWs(false, 10000);
  m.xoAoMudarWs(false, 40000);
  EXPECT_EQ(m.instanteQueda, 10000);
  // 60000 ms after the first loss, still within the limit. Counted from the second loss, the wait
  // would last until 100000 and the next check would fail.
  EXPECT_EQ(m.xoAoTique(70000, false), AcaoChamado{});
  EXPECT_TRUE(m.xoAoTique(70001, false).quedaNoAtendimento);

  Maquina n;
  Atendido(n);
  n.xoAoMudarWs(false, 10000);
  EXPECT_EQ(n.xoAoMudarWs(true, 30000), AcaoChamado{.iniciarSessao = true});
  n.xoAoMudarWs(false, 50000);
  // The new loss counts from 50000, so 110000 is the last instant allowed. Had the loss at 10000
  // been kept, this tick would already give up.
  EXPECT_EQ(n.xoAoTique(110000, false), AcaoChamado{});
  EXPECT_TRUE(n.xoAoTique(110001, false).quedaNoAtendimento);
  EXPECT_EQ(n.cancelamentosPendentes, (std::vector<int64_t>{kId}));
}

TEST(MaquinaChamado, NovoPedidoComecaLimpo) {
  Maquina m;
  Atendido(m);
  m.xoAoSessaoEncerrada(kId);
  ASSERT_TRUE(m.xlIniciarChamada());
  EXPECT_EQ(xoRetrato(m), kChamando);
  // Values left from the earlier call would make this unsent request look sent at 1000, and a tick
  // past 31000 would give it up.
  EXPECT_FALSE(m.pedidoEnviado);
  EXPECT_EQ(m.instanteEnvio, 0);
}

}  // namespace
}  // namespace vantor
