/*
 * Table tests and step-by-step sequences for the voice call state machine, run without audio,
 * network or a real clock. The machine takes button presses, server signals, audio connection
 * reports and ticks, with the time passed in as milliseconds wherever it matters. It answers with
 * an AcaoVoz that says what the caller must do. A table case brings a new machine to a starting
 * state, fires one event, then compares the whole action and a snapshot of the machine's fields.
 * The tests after the tables drive one machine through several events, for rules that depend on
 * what happened before.
 */
#include "voz/MaquinaVoz.h"

#include "base/Texto.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace vantor {

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of AcaoVoz, outside the unnamed one. Without it a failed comparison would print the object as
// raw bytes.
void PrintTo(const AcaoVoz& a, std::ostream* s) {
  *s << "{id=" << a.chamadoId << " sinais=[";
  // Signals show their tipo, plus "(1)" when ativo is set. The motivo is not part of the printed
  // text.
  for (const DadosVoz& x : a.sinais) *s << x.tipo << (x.ativo ? "(1)" : "") << " ";
  *s << "] tocar=" << a.tocar << " parar=" << a.pararToque << " iniciar=" << a.iniciarMotor
     << " refazer=" << a.refazerConexao << " encerrar=" << a.encerrarMotor
     << " mudo=" << a.aplicarMudo << " repassar=" << a.repassarAoMotor
     << " atualizar=" << a.atualizar << " status='" << a.textoStatus
     << "' limpar=" << a.limparStatus << " log='" << a.linhaLog << "'}";
}

namespace {

using E = EstadoVoz;
using Maquina = MaquinaVoz;

constexpr int64_t kToque = 1000;     // ringing or calling began
constexpr int64_t kResposta = 2000;  // the call was answered
constexpr int64_t kAgora = 67000;    // 65 s into the answered call
constexpr int64_t kId = 7;
// 67000 - 2000 = 65000 ms, which is 65 s or "1:05". Change kResposta or kAgora and this text has
// to change too. It is a std::string so that the expected messages can be joined with +.
const std::string kDuracao = "1:05";  // at kAgora

// Copy of the machine's fields that can be compared and printed. The order of the fields matters:
// xoRetrato and the constants below fill them by position, and two neighbouring fields of the same
// type could be swapped without a compile error.
struct Retrato {
  E estado = E::VozLivre;
  int64_t chamadoId = 0;
  std::string nome{};
  int64_t inicioToque = 0;
  int64_t inicioConversa = 0;
  // Time from which the wait for audio is counted. It starts at the answer and moves to the moment
  // of each new offer; a connection coming up leaves it alone.
  int64_t marcaConexao = 0;
  // When the planned offer is due, or 0 when none is planned.
  int64_t proximaOferta = 0;
  // New offers made since the answer or since audio last came up, at most 3.
  int32_t novasOfertas = 0;
  bool conectado = false;
  // Stays true after a drop, which is how the log can say "reconectado" instead of "conectado".
  bool jaConectou = false;
  bool mudo = false;
  bool atendenteNoMudo = false;
  // Goes together with mudo: once it is set during a call, the mute button no longer has an
  // effect.
  bool semMicrofone = false;
  // Compares every field, so one added to the struct takes part in all the table checks at once.
  // It must then be filled in xoRetrato and printed in PrintTo as well.
  bool operator==(const Retrato&) const = default;
};

void PrintTo(const Retrato& r, std::ostream* s) {
  *s << "{estado=" << static_cast<int>(r.estado) << " id=" << r.chamadoId << " nome=" << r.nome
     << " toque=" << r.inicioToque << " conversa=" << r.inicioConversa
     << " marca=" << r.marcaConexao << " oferta=" << r.proximaOferta
     << " ofertas=" << r.novasOfertas << " conectado=" << r.conectado
     << " jaConectou=" << r.jaConectou << " mudo=" << r.mudo
     << " atendenteMudo=" << r.atendenteNoMudo << " semMic=" << r.semMicrofone << "}";
}

// Reads the public fields in the declaration order of Retrato. A machine field that is not listed
// here can change without the "unchanged" cases noticing.
Retrato xoRetrato(const Maquina& m) {
  return {m.estado,       m.chamadoId,       m.nomeAtendente, m.inicioToque, m.inicioConversa,
          m.marcaConexao, m.proximaOferta,   m.novasOfertas,  m.conectado,   m.jaConectou,
          m.mudo,         m.atendenteNoMudo, m.semMicrofone};
}

DadosVoz Voz(const char* tipo, bool ativo = false, const char* motivo = "") {
  DadosVoz dados;
  dados.tipo = tipo;
  dados.ativo = ativo;
  dados.motivo = motivo;
  return dados;
}

// Sends a signal in the name of "Ana" whatever the id, so a case with another id differs from the
// current call by the id alone.
AcaoVoz Sinal(Maquina& m, const char* tipo, int64_t agora = kAgora, const char* motivo = "",
              bool ativo = false, int64_t id = kId) {
  return m.xoAoSinal(id, "Ana", Voz(tipo, ativo, motivo), agora);
}

// Starting points.
void Livre(Maquina&) {}
// The starting points go through the machine's own events instead of setting fields, so they hold
// whatever the real transitions leave behind. The returned actions are dropped because other cases
// check them.
void Tocando(Maquina& m) { m.xoAoSinal(kId, "Ana", Voz("chamar"), kToque); }
void Ligando(Maquina& m) { m.xoLigar(kId, "Ana", kToque); }
void EmChamada(Maquina& m) {
  Tocando(m);
  m.xoAtender(kResposta);
}
void Conectada(Maquina& m) {
  EmChamada(m);
  // The 500 ms delay leaves no mark in the snapshot: marcaConexao remains at kResposta, as
  // kConectada expects.
  m.xoAoConexao(true, kResposta + 500);
}
// The audio dropped at kResposta + 1000: a new offer is due 3 s later.
void OfertaPlanejada(Maquina& m) {
  Conectada(m);
  m.xoAoConexao(false, kResposta + 1000);
}
void TresOfertasFeitas(Maquina& m) {
  EmChamada(m);
  // Set by hand to skip three rounds of waiting. marcaConexao therefore still holds kResposta and
  // jaConectou is still false, so the 20 s limit for audio counts from the answer.
  m.novasOfertas = 3;
}
void SemMicrofone(Maquina& m) {
  Conectada(m);
  m.xoAoSemMicrofone();
}

// Expected state after a call ends. Because all fields are at their defaults, a case that ends
// here also proves that name, times, offer count and flags were cleared.
const Retrato kLivre{};
const Retrato kTocando{E::VozTocando, kId, "Ana", kToque};
const Retrato kLigando{E::VozLigando, kId, "Ana", kToque};
// The two kResposta values are inicioConversa and marcaConexao: answering starts the talk time and
// the wait for audio at the same moment.
const Retrato kEmChamada{E::VozEmChamada, kId, "Ana", kToque, kResposta, kResposta};
// Takes the snapshot by value and returns the changed copy, so a case names just the fields that
// differ from a base state and the shared constants stay intact.
Retrato Com(Retrato r, const std::function<void(Retrato&)>& mudar) {
  mudar(r);
  return r;
}
// Has to come after kEmChamada and Com's other inputs: these constants are built at run time, in
// the order they are written in this file.
const Retrato kConectada = Com(kEmChamada, [](Retrato& r) { r.conectado = r.jaConectou = true; });

struct Caso {
  const char* nome;
  std::function<void(Maquina&)> preparar;
  std::function<AcaoVoz(Maquina&)> evento;
  AcaoVoz acao;
  // An empty {} here means no value, not a default Retrato. A case that must end in the idle state
  // has to say kLivre; with {} it would demand that the machine stay as it was prepared.
  std::optional<Retrato> depois;  // none: the machine is unchanged
};

// Runs each case on its own machine, so the order of the cases does not matter. EXPECT is used
// rather than ASSERT so that one failure does not hide the later cases.
void xConferir(const std::vector<Caso>& casos) {
  for (const Caso& c : casos) {
    // Adds the case name to any failure below, which would otherwise point at the same lines for
    // every row.
    SCOPED_TRACE(c.nome);
    Maquina m;
    c.preparar(m);
    // Must be taken after the preparation and before the event, since it is the expected state of
    // the cases without a depois.
    const Retrato antes = xoRetrato(m);
    EXPECT_EQ(c.evento(m), c.acao);
    EXPECT_EQ(xoRetrato(m), c.depois.value_or(antes));
  }
}

const std::vector<DadosVoz> kDesligar{Voz("desligar")};

// Each button works only in the states that suit it; elsewhere the action is empty and nothing
// changes. Desligar is the broad one: it refuses a ringing call, cancels an outgoing one, ends an
// answered one and does nothing when idle.
TEST(MaquinaVoz, BotoesDoCliente) {
  // The outer lambda fixes the arguments and the inner one takes the machine, which gives the
  // shape Caso needs. Calling at kToque makes the result match kLigando.
  auto ligar = [](int64_t id) { return [=](Maquina& m) { return m.xoLigar(id, "Ana", kToque); }; };
  auto atender = [](Maquina& m) { return m.xoAtender(kResposta); };
  auto recusar = [](Maquina& m) { return m.xoRecusar(); };
  auto desligar = [](Maquina& m) { return m.xoDesligar(kAgora); };
  // Shared by recusar and by desligar while ringing, so the two buttons are held to the same
  // result: the signal sent is "recusar", not "desligar".
  const AcaoVoz recusada{.chamadoId = kId,
                         .sinais = {Voz("recusar")},
                         .pararToque = true,
                         .atualizar = true,
                         .textoStatus = "Chamada de voz recusada.",
                         .linhaLog = "chamada de voz recusada pelo cliente"};
  xConferir({
      {"ligar",
       Livre,
       ligar(kId),
       {.chamadoId = kId,
        .sinais = {Voz("chamar")},
        .atualizar = true,
        .limparStatus = true,
        .linhaLog = "ligando para Ana (chamado 7)"},
       kLigando},
      {"ligar sem chamado", Livre, ligar(0), {}, {}},
      {"ligar com chamada tocando", Tocando, ligar(8), {}, {}},
      {"ligar já ligando", Ligando, ligar(kId), {}, {}},
      {"atender",
       Tocando,
       atender,
       {.chamadoId = kId,
        .sinais = {Voz("atender")},
        .pararToque = true,
        .iniciarMotor = true,
        .atualizar = true,
        .linhaLog = "chamada de voz com Ana atendida (chamado 7)"},
       kEmChamada},
      {"atender a própria ligação", Ligando, atender, {}, {}},
      {"atender em chamada", Conectada, atender, {}, {}},
      {"recusar", Tocando, recusar, recusada, kLivre},
      {"desligar tocando recusa", Tocando, desligar, recusada, kLivre},
      {"recusar ligando", Ligando, recusar, {}, {}},
      {"recusar em chamada", Conectada, recusar, {}, {}},
      {"cancelar ligação",
       Ligando,
       desligar,
       {.chamadoId = kId,
        .sinais = kDesligar,
        .atualizar = true,
        .textoStatus = "Ligação cancelada.",
        .linhaLog = "ligação para Ana não atendida (cancelada pelo cliente)"},
       kLivre},
      {"desligar em chamada",
       Conectada,
       desligar,
       {.chamadoId = kId,
        .sinais = kDesligar,
        .encerrarMotor = true,
        .atualizar = true,
        .textoStatus = "Chamada de voz encerrada (" + kDuracao + ").",
        .linhaLog = "chamada de voz com Ana encerrada (o cliente desligou), duração " + kDuracao},
       kLivre},
      {"desligar livre", Livre, desligar, {}, {}},
  });
}

// The other side is told about mute only when it changes. A missing microphone forces mute on, and
// the button cannot undo that. Outside an answered call both events are ignored.
TEST(MaquinaVoz, MudoESemMicrofone) {
  auto mudo = [](Maquina& m) { return m.xoAlternarMudo(); };
  auto semMic = [](Maquina& m) { return m.xoAoSemMicrofone(); };
  const std::string linhaSemMic =
      "chamada de voz: sem microfone neste computador; segue só ouvindo";
  xConferir({
      {"mudo liga",
       Conectada,
       mudo,
       {.chamadoId = kId, .sinais = {Voz("mudo", true)}, .aplicarMudo = true, .atualizar = true},
       Com(kConectada, [](Retrato& r) { r.mudo = true; })},
      {"mudo desliga",
       [](Maquina& m) {
         // The first toggle mutes, so the event under test is the second one. It must send ativo =
         // false and leave exactly the state of a connected call.
         Conectada(m);
         m.xoAlternarMudo();
       },
       mudo,
       {.chamadoId = kId, .sinais = {Voz("mudo", false)}, .aplicarMudo = true, .atualizar = true},
       kConectada},
      {"mudo sem microfone não desliga", SemMicrofone, mudo, {}, {}},
      {"mudo tocando", Tocando, mudo, {}, {}},
      {"mudo livre", Livre, mudo, {}, {}},
      {"sem microfone",
       Conectada,
       semMic,
       {.chamadoId = kId,
        .sinais = {Voz("mudo", true)},
        .aplicarMudo = true,
        .atualizar = true,
        .linhaLog = linhaSemMic},
       Com(kConectada, [](Retrato& r) { r.mudo = r.semMicrofone = true; })},
      {"sem microfone já no mudo",
       [](Maquina& m) {
         // Mute is already on, so finding no microphone sends no second "mudo" signal and does not
         // apply mute again. It still sets semMicrofone, refreshes the screen and writes the log
         // line.
         Conectada(m);
         m.xoAlternarMudo();
       },
       semMic,
       {.chamadoId = kId, .atualizar = true, .linhaLog = linhaSemMic},
       Com(kConectada, [](Retrato& r) { r.mudo = r.semMicrofone = true; })},
      {"sem microfone de novo", SemMicrofone, semMic, {}, {}},
      {"sem microfone ligando", Ligando, semMic, {}, {}},
  });
}

// Checks both sides of each time limit. Ringing, calling and waiting for audio expire after the
// limit: 40000 ms is still in time, 40001 is not. A planned offer is due on its exact millisecond:
// planned at 3000 + 3000 = 6000, it goes out at kResposta + 4000 = 6000 and not at 5999.
TEST(MaquinaVoz, TiqueLimitesExatos) {
  auto tique = [](int64_t agora) { return [=](Maquina& m) { return m.xoAoTique(agora); }; };
  // During an answered call a tick asks for a refresh even when nothing is due. Ticks while idle,
  // ringing or calling return an empty action until a limit passes.
  const AcaoVoz soAtualizar{.chamadoId = kId, .atualizar = true};
  const std::string caiu = "chamada de voz: conexão de áudio caiu; nova oferta em 3 s";
  xConferir({
      {"tocando aos 40000 ms", Tocando, tique(kToque + 40000), {}, {}},
      {"tocando aos 40001 ms",
       Tocando,
       tique(kToque + 40001),
       {.chamadoId = kId,
        .pararToque = true,
        .atualizar = true,
        .textoStatus = "Chamada de voz não atendida.",
        .linhaLog = "chamada de voz de Ana não atendida (sem resposta do servidor)"},
       kLivre},
      {"ligando aos 40000 ms", Ligando, tique(kToque + 40000), {}, {}},
      {"ligando aos 40001 ms",
       Ligando,
       tique(kToque + 40001),
       {.chamadoId = kId,
        .sinais = kDesligar,
        .atualizar = true,
        .textoStatus = "Chamada de voz não atendida.",
        .linhaLog = "ligação para Ana não atendida (sem resposta em 40 s)"},
       kLivre},
      {"oferta ainda não devida", OfertaPlanejada, tique(kResposta + 3999), soAtualizar, {}},
      {"oferta devida",
       OfertaPlanejada,
       tique(kResposta + 4000),
       {.chamadoId = kId,
        .refazerConexao = true,
        .atualizar = true,
        .linhaLog = "chamada de voz: nova oferta (1/3)"},
       Com(kEmChamada,
           [](Retrato& r) {
             // Built on kEmChamada, so conectado is false and proximaOferta is back to 0: the
             // planned offer is used up and cannot go out twice. The new marcaConexao of 6000
             // gives this offer its own 20 s.
             r.jaConectou = true;
             r.novasOfertas = 1;
             r.marcaConexao = kResposta + 4000;
           })},
      {"áudio ainda não veio aos 20000 ms", EmChamada, tique(kResposta + 20000), soAtualizar, {}},
      {"áudio não veio aos 20001 ms",
       EmChamada,
       tique(kResposta + 20001),
       {.chamadoId = kId, .linhaLog = caiu},
       Com(kEmChamada, [](Retrato& r) { r.proximaOferta = kResposta + 23001; })},
      {"três ofertas sem áudio",
       TresOfertasFeitas,
       tique(kResposta + 20001),
       {.chamadoId = kId,
        .sinais = kDesligar,
        .encerrarMotor = true,
        .atualizar = true,
        .textoStatus = "Chamada de voz encerrada: a conexão de áudio caiu (0:20).",
        .linhaLog = "chamada de voz com Ana encerrada (conexão de áudio perdida depois de 3 "
                    "novas ofertas), duração 0:20, 3 reconexão(ões)"},
       kLivre},
      {"áudio no ar não expira", Conectada, tique(kResposta + 999999), soAtualizar, {}},
      {"livre", Livre, tique(999999), {}, {}},
  });
}

// A report counts only in an answered call and only when it brings news. A repeated "connected" is
// ignored, and so is a second drop while an offer is planned; otherwise each repeat would push the
// offer further away.
TEST(MaquinaVoz, ConexaoDeAudio) {
  auto conexao = [](bool ok, int64_t agora = kAgora) {
    return [=](Maquina& m) { return m.xoAoConexao(ok, agora); };
  };
  const std::string caiu = "chamada de voz: conexão de áudio caiu; nova oferta em 3 s";
  xConferir({
      {"primeira conexão",
       EmChamada,
       conexao(true),
       {.chamadoId = kId, .atualizar = true, .linhaLog = "chamada de voz: áudio conectado"},
       kConectada},
      {"conexão repetida", Conectada, conexao(true), {}, {}},
      {"volta com oferta planejada",
       OfertaPlanejada,
       conexao(true),
       {.chamadoId = kId, .atualizar = true, .linhaLog = "chamada de voz: áudio reconectado"},
       kConectada},
      {"volta depois de novas ofertas",
       [](Maquina& m) {
         // The tick makes the first new offer, so the machine waits with novasOfertas at 1. The
         // connection sets the count back to 0 but keeps marcaConexao at the time of that offer.
         OfertaPlanejada(m);
         m.xoAoTique(kResposta + 4000);
       },
       conexao(true),
       {.chamadoId = kId, .atualizar = true, .linhaLog = "chamada de voz: áudio reconectado"},
       Com(kConectada, [](Retrato& r) { r.marcaConexao = kResposta + 4000; })},
      {"cai",
       Conectada,
       conexao(false),
       {.chamadoId = kId, .atualizar = true, .linhaLog = caiu},
       Com(kConectada,
           [](Retrato& r) {
             // From a live connection the drop also asks for a screen refresh. A failure before
             // audio came up plans the same offer, here for 67000 + 3000 = 70000, but without a
             // refresh.
             r.conectado = false;
             r.proximaOferta = kAgora + 3000;
           })},
      {"cai de novo com oferta planejada", OfertaPlanejada, conexao(false), {}, {}},
      {"falha antes de conectar",
       EmChamada,
       conexao(false),
       {.chamadoId = kId, .linhaLog = caiu},
       Com(kEmChamada, [](Retrato& r) { r.proximaOferta = kAgora + 3000; })},
      {"cai depois de três ofertas",
       TresOfertasFeitas,
       conexao(false),
       {.chamadoId = kId,
        .sinais = kDesligar,
        .encerrarMotor = true,
        .atualizar = true,
        .textoStatus = "Chamada de voz encerrada: a conexão de áudio caiu (" + kDuracao + ").",
        .linhaLog = "chamada de voz com Ana encerrada (conexão de áudio perdida depois de 3 "
                    "novas ofertas), duração " +
                    kDuracao + ", 3 reconexão(ões)"},
       kLivre},
      {"conexão fora de chamada", Tocando, conexao(true), {}, {}},
      {"queda fora de chamada", Ligando, conexao(false), {}, {}},
  });
}

// A new call from the attendant wins over whatever is going on, even an answered call with the
// same id. The exception is a repeat for the call already ringing, which must not restart the
// ring. Ids of zero or below are refused.
TEST(MaquinaVoz, ChamarDaAtendente) {
  auto chamar = [](int64_t id, const char* nome) {
    return [=](Maquina& m) { return m.xoAoSinal(id, nome, Voz("chamar"), kAgora); };
  };
  // When a call is replaced, its closing line and this one are joined with "; " into a single log
  // line, because an action carries one linhaLog.
  const std::string recebidaBia = "chamada de voz recebida de Bia (chamado 8)";
  // Everything after inicioToque is at its default, so nothing of Ana's call, such as its times or
  // audio flags, may pass to Bia's.
  const Retrato tocandoBia{E::VozTocando, 8, "Bia", kAgora};
  xConferir({
      {"livre",
       Livre,
       chamar(8, "Bia"),
       {.chamadoId = 8, .tocar = true, .atualizar = true, .linhaLog = recebidaBia},
       tocandoBia},
      {"chamado inválido", Livre, chamar(0, "Bia"), {}, {}},
      {"chamado negativo", Livre, chamar(-8, "Bia"), {}, {}},
      {"repetido para a chamada que toca", Tocando, chamar(kId, "Ana"), {}, {}},
      {"tocando outra",
       Tocando,
       chamar(8, "Bia"),
       {.chamadoId = 8,
        .tocar = true,
        .pararToque = true,
        .atualizar = true,
        .linhaLog =
            "chamada de voz de Ana não atendida (nova chamada da atendente); " + recebidaBia},
       tocandoBia},
      {"durante a ligação do cliente",
       Ligando,
       chamar(8, "Bia"),
       {.chamadoId = 8,
        .tocar = true,
        .atualizar = true,
        .linhaLog = "ligação para Ana não atendida (nova chamada da atendente); " + recebidaBia},
       tocandoBia},
      // No "desligar" goes out for the call that was ended.
      {"durante uma chamada",
       Conectada,
       chamar(8, "Bia"),
       {.chamadoId = 8,
        .tocar = true,
        .encerrarMotor = true,
        .atualizar = true,
        .linhaLog = "chamada de voz com Ana encerrada (nova chamada da atendente), duração " +
                    kDuracao + "; " + recebidaBia},
       tocandoBia},
      {"durante uma chamada do mesmo chamado",
       Conectada,
       chamar(kId, "Ana"),
       {.chamadoId = kId,
        .tocar = true,
        .encerrarMotor = true,
        .atualizar = true,
        .linhaLog = "chamada de voz com Ana encerrada (nova chamada da atendente), duração " +
                    kDuracao + "; chamada de voz recebida de Ana (chamado 7)"},
       Retrato{E::VozTocando, kId, "Ana", kAgora}},
  });
}

// The same "desligar" gives different texts depending on the state and the motivo. With a motivo
// the log names the server as the cause; without one the attendant hung up herself. Just two
// reasons have a status text of their own here: atendenteOcupada while calling and quedaAtendente
// in an answered call.
TEST(MaquinaVoz, SinaisDaAtendente) {
  auto sinal = [](const char* tipo, const char* motivo = "", bool ativo = false, int64_t id = kId) {
    return [=](Maquina& m) { return Sinal(m, tipo, kAgora, motivo, ativo, id); };
  };
  // End of a call the client was placing. As in the two helpers below, sinais stays empty: a call
  // ended from the other side is not answered with another "desligar".
  auto fim = [](const std::string& status, const std::string& log) {
    return AcaoVoz{.chamadoId = kId, .atualizar = true, .textoStatus = status, .linhaLog = log};
  };
  // The client's side was ringing, so the ring has to stop as well.
  auto fimTocando = [](const std::string& log) {
    return AcaoVoz{.chamadoId = kId,
                   .pararToque = true,
                   .atualizar = true,
                   .textoStatus = "Chamada de voz não atendida.",
                   .linhaLog = log};
  };
  // An answered call has the audio engine running, so its end must shut that down and report the
  // duration, 1:05 at kAgora.
  auto fimChamada = [](const std::string& status, const std::string& motivo) {
    return AcaoVoz{
        .chamadoId = kId,
        .encerrarMotor = true,
        .atualizar = true,
        .textoStatus = status,
        .linhaLog = "chamada de voz com Ana encerrada (" + motivo + "), duração " + kDuracao};
  };
  const std::string naoAtendida = "Chamada de voz não atendida.";
  xConferir({
      {"atendida pela atendente",
       Ligando,
       sinal("atender"),
       {.chamadoId = kId,
        .pararToque = true,
        .iniciarMotor = true,
        .atualizar = true,
        .linhaLog = "ligação para Ana atendida (chamado 7)"},
       Retrato{E::VozEmChamada, kId, "Ana", kToque, kAgora, kAgora}},
      {"recusada pela atendente", Ligando, sinal("recusar"),
       fim("A atendente não pode atender agora.",
           "ligação para Ana não atendida (recusada pela atendente)"),
       kLivre},
      {"atendente ocupada", Ligando, sinal("desligar", "atendenteOcupada"),
       fim("A atendente está em outra chamada.",
           "ligação para Ana não atendida (servidor: atendenteOcupada)"),
       kLivre},
      {"desligada pelo servidor ligando", Ligando, sinal("desligar", "semResposta"),
       fim(naoAtendida, "ligação para Ana não atendida (servidor: semResposta)"), kLivre},
      {"desligada pela atendente ligando", Ligando, sinal("desligar"),
       fim(naoAtendida, "ligação para Ana não atendida (desligada pela atendente)"), kLivre},
      {"desligada pelo servidor tocando", Tocando, sinal("desligar", "quedaAtendente"),
       fimTocando("chamada de voz de Ana não atendida (servidor: quedaAtendente)"), kLivre},
      {"atendente desistiu", Tocando, sinal("desligar"),
       fimTocando("chamada de voz de Ana não atendida (a atendente desistiu)"), kLivre},
      {"atendente caiu", Conectada, sinal("desligar", "quedaAtendente"),
       fimChamada("Chamada de voz encerrada: a atendente perdeu a conexão (" + kDuracao + ").",
                  "servidor: quedaAtendente"),
       kLivre},
      {"servidor encerrou", Conectada, sinal("desligar", "quedaCliente"),
       fimChamada("Chamada de voz encerrada (" + kDuracao + ").", "servidor: quedaCliente"),
       kLivre},
      {"atendente desligou", Conectada, sinal("desligar"),
       fimChamada("Ana encerrou a chamada de voz (" + kDuracao + ").", "a atendente desligou"),
       kLivre},
      {"resposta", EmChamada, sinal("resposta"), {.chamadoId = kId, .repassarAoMotor = true}, {}},
      {"candidato", Conectada, sinal("candidato"), {.chamadoId = kId, .repassarAoMotor = true}, {}},
      {"atendente no mudo",
       Conectada,
       sinal("mudo", "", true),
       {.chamadoId = kId, .atualizar = true},
       Com(kConectada, [](Retrato& r) { r.atendenteNoMudo = true; })},
      {"mudo sem mudança", Conectada, sinal("mudo", "", false), {}, {}},

      // Stale or unexpected signals change nothing.
      {"outro chamado", Conectada, sinal("desligar", "", false, 8), {}, {}},
      {"chamado zero", Conectada, sinal("desligar", "", false, 0), {}, {}},
      {"livre", Livre, sinal("desligar"), {}, {}},
      {"atender tocando", Tocando, sinal("atender"), {}, {}},
      {"recusar tocando", Tocando, sinal("recusar"), {}, {}},
      {"resposta tocando", Tocando, sinal("resposta"), {}, {}},
      {"resposta ligando", Ligando, sinal("resposta"), {}, {}},
      {"mudo ligando", Ligando, sinal("mudo", "", true), {}, {}},
      {"atender em chamada", Conectada, sinal("atender"), {}, {}},
      {"recusar em chamada", Conectada, sinal("recusar"), {}, {}},
      {"tipo desconhecido", Conectada, sinal("oferta"), {}, {}},
  });
}

// A server error matters only while the client is calling and the id matches, since it then means
// the call request was refused. Ending without notice works in every active state but sends no
// signal to the other side.
TEST(MaquinaVoz, ErroDoServidorEEncerrarSemAviso) {
  auto erro = [](int64_t id) { return [=](Maquina& m) { return m.xoAoErroServidor(id, kAgora); }; };
  // The text given is placed as it is between the parentheses of the log line; it does not reach
  // the status text.
  auto encerrar = [](Maquina& m) { return m.xoEncerrarSemAviso("sessão encerrada", kAgora); };
  xConferir({
      {"chamar recusado",
       Ligando,
       erro(kId),
       {.chamadoId = kId,
        .atualizar = true,
        .textoStatus = "Não foi possível ligar agora — a atendente está indisponível.",
        .linhaLog = "ligação para Ana não atendida (servidor recusou o chamar (sinalVozInvalido))"},
       kLivre},
      {"erro de outro chamado", Ligando, erro(8), {}, {}},
      {"erro sem chamado", Ligando, erro(0), {}, {}},
      {"erro tocando", Tocando, erro(kId), {}, {}},
      {"erro em chamada", Conectada, erro(kId), {}, {}},

      // Ringing or calling ends quietly: the status text stays as it was.
      {"encerrar tocando",
       Tocando,
       encerrar,
       {.chamadoId = kId,
        .pararToque = true,
        .atualizar = true,
        .linhaLog = "chamada de voz de Ana não atendida (sessão encerrada)"},
       kLivre},
      {"encerrar ligando",
       Ligando,
       encerrar,
       {.chamadoId = kId,
        .atualizar = true,
        .linhaLog = "ligação para Ana não atendida (sessão encerrada)"},
       kLivre},
      {"encerrar em chamada",
       Conectada,
       encerrar,
       {.chamadoId = kId,
        .encerrarMotor = true,
        .atualizar = true,
        .textoStatus = "Chamada de voz encerrada (" + kDuracao + ").",
        .linhaLog = "chamada de voz com Ana encerrada (sessão encerrada), duração " + kDuracao},
       kLivre},
      {"encerrar livre", Livre, encerrar, {}, {}},
  });
}

// Audio that never comes up: three new offers, each after a 3 s pause and
// each given more than 20 s, then the call ends.
TEST(MaquinaVoz, SequenciaDeReconexao) {
  Maquina m;
  EmChamada(m);
  // Time from which the current wait for audio is counted, kept here in step with the machine's
  // own marcaConexao.
  int64_t marca = kResposta;
  for (int oferta = 1; oferta <= 3; ++oferta) {
    SCOPED_TRACE(oferta);
    // One millisecond before the limit. The tick has to leave the state alone, or the check that
    // follows would measure from the wrong point.
    EXPECT_TRUE(m.xoAoTique(marca + 20000).linhaLog.empty());
    AcaoVoz caiu = m.xoAoTique(marca + 20001);
    EXPECT_EQ(caiu.linhaLog, "chamada de voz: conexão de áudio caiu; nova oferta em 3 s");
    // The 3 s pause counts from the tick that noticed the drop: 20001 + 3000 = 23001 after marca.
    // In the first round that is 22001 + 3000 = 25001.
    EXPECT_EQ(m.proximaOferta, marca + 23001);
    EXPECT_FALSE(m.xoAoTique(marca + 23000).refazerConexao);
    AcaoVoz nova = m.xoAoTique(marca + 23001);
    EXPECT_TRUE(nova.refazerConexao);
    EXPECT_EQ(nova.linhaLog, "chamada de voz: nova oferta (" + std::to_string(oferta) + "/3)");
    EXPECT_EQ(m.novasOfertas, oferta);
    // The offer restarted the wait at this very time, so marca goes 2000, 25001, 48002, 71003.
    marca += 23001;
  }
  // The fourth wait runs out at 71003 + 20001 = 91004. With three offers spent, this tick ends the
  // call at once instead of planning another pause.
  AcaoVoz fim = m.xoAoTique(marca + 20001);
  EXPECT_EQ(fim.sinais, kDesligar);
  EXPECT_TRUE(fim.encerrarMotor);
  EXPECT_NE(fim.linhaLog.find("(conexão de áudio perdida depois de 3 novas ofertas)"),
            std::string::npos);
  // The number of reconnections is added at the end of the line, after the duration.
  EXPECT_TRUE(xlTerminaCom(fim.linhaLog, ", 3 reconexão(ões)"));
  EXPECT_EQ(m.estado, E::VozLivre);
}

TEST(MaquinaVoz, AudioDeVoltaZeraAsNovasOfertas) {
  Maquina m;
  OfertaPlanejada(m);
  // Offer 1 goes out at 6000. The failure at 7000 then plans the second for 10000, which is the
  // kResposta + 8000 used below.
  m.xoAoTique(kResposta + 4000);
  m.xoAoConexao(false, kResposta + 5000);
  m.xoAoTique(kResposta + 8000);
  // ASSERT, because the reset to 0 checked below would prove nothing if the count had not gone up
  // first.
  ASSERT_EQ(m.novasOfertas, 2);
  m.xoAoConexao(true, kResposta + 9000);
  EXPECT_EQ(m.novasOfertas, 0);

  // A later drop has three new offers again.
  for (int oferta = 1; oferta <= 3; ++oferta) {
    // The rounds are 100 s apart with no tick between them, so the 20 s limit for audio never
    // fires by itself. Each drop plans an offer for t + 3000, and the tick at that moment has to
    // make it. No connection is reported in between, so the count climbs to 3.
    const int64_t t = kResposta + 100000 * oferta;
    m.xoAoConexao(false, t);
    EXPECT_TRUE(m.xoAoTique(t + 3000).refazerConexao);
  }
  EXPECT_EQ(m.novasOfertas, 3);
  // Audio returns after the third offer and clears the count again, so the call counts as healthy
  // when it ends.
  m.xoAoConexao(true, kResposta + 500000);

  // Ended normally after a successful reconnection: no count in the log.
  AcaoVoz fim = m.xoDesligar(kResposta + 600000);
  // 600000 ms after the answer is 10:00. The check is on the whole line, so a trailing count of
  // reconnections would make it fail.
  EXPECT_EQ(fim.linhaLog, "chamada de voz com Ana encerrada (o cliente desligou), duração 10:00");
}

// The duration is in whole seconds, rounded down, and counts from the answer: ringing time gives 0
// however late it is. A clock reading before the answer also gives 0, never a negative number.
TEST(MaquinaVoz, DuracaoDaChamada) {
  Maquina m;
  EXPECT_EQ(m.xnSegundosChamada(999999), 0);
  Tocando(m);
  EXPECT_EQ(m.xnSegundosChamada(999999), 0);
  m.xoAtender(kResposta);
  struct {
    int64_t agora, segundos;
  } casos[] = {{kResposta - 5000, 0}, {kResposta, 0},        {kResposta + 999, 0},
               {kResposta + 1000, 1}, {kResposta + 1999, 1}, {kResposta + 3600000, 3600}};
  // The time is added to the message because the rows have no name to tell them apart.
  for (const auto& c : casos) EXPECT_EQ(m.xnSegundosChamada(c.agora), c.segundos) << c.agora;

  // Ended less than a second after the answer.
  EXPECT_EQ(m.xoEncerrarSemAviso("x", kResposta + 400).textoStatus,
            "Chamada de voz encerrada (0:00).");
}

// Covers two calls that the tables do not reach directly: starting the answered state, and
// clearing the machine.
TEST(MaquinaVoz, ComecarChamadaEZerar) {
  Maquina m;
  Ligando(m);
  // Has no effect while still calling, so the snapshot below must show mudo and semMicrofone as
  // false.
  m.xoAoSemMicrofone();
  EXPECT_EQ(
      m.xoComecarChamada(5000),
      (AcaoVoz{.chamadoId = kId, .pararToque = true, .iniciarMotor = true, .atualizar = true}));
  // The start time given, 5000, fills both inicioConversa and marcaConexao, while inicioToque
  // keeps the time the call was placed.
  EXPECT_EQ(xoRetrato(m), (Retrato{E::VozEmChamada, kId, "Ana", kToque, 5000, 5000}));

  // The machine is still in a call here. The "chamar" inside this helper replaces that call, which
  // is then answered, connected and left without a microphone, so xZerar has many fields to clear.
  SemMicrofone(m);
  m.xZerar();
  EXPECT_EQ(xoRetrato(m), kLivre);
}

}  // namespace
}  // namespace vantor
