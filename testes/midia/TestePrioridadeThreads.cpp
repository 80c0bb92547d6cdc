#include "midia/PrioridadeThreads.h"

#include "testes/midia/SistemaPrioridadeFalso.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantor {
namespace {

using testes::SistemaPrioridadeFalso;

// "meio:valor[:rttime]" for each attempt, so that a table reads at a glance.
std::string xaTentativas(const LimitesPrioridade& l, UsoPrioridade uso = UsoPrioridade::audio) {
  std::string texto;
  for (const TentativaPrioridade& t : xoTentativasPrioridade(l, uso)) {
    static const char* nomes[] = {"rtkit-rt", "rr", "rtkit-nice", "nice"};
    if (!texto.empty()) texto += " ";
    texto += std::string(nomes[static_cast<int>(t.meio)]) + ":" + std::to_string(t.valor);
    if (t.rttimeUs >= 0) texto += ':' + std::to_string(t.rttimeUs);
  }
  return texto;
}

LimitesPrioridade xoRtkit(int32_t maxima, int32_t nice, int64_t tempoUs) {
  LimitesPrioridade l;
  l.rtkit = true;
  l.rtkitPrioridadeMaxima = maxima;
  l.rtkitNiceMinimo = nice;
  l.rtkitTempoRtMaximoUs = tempoUs;
  return l;
}

// Sound: real time first; the screen's threads: never real time, whatever
// the session allows, and never below nice -10 (the sound stays ahead).
TEST(PrioridadeThreads, MeiosPermitidosDoMaisForte) {
  struct Caso {
    const char* nome;
    LimitesPrioridade limites;
    std::string audio;
    std::string video;
  };
  std::vector<Caso> casos;
  casos.push_back({"sessão comum: nada permitido", {}, "", ""});
  // A desktop session: RealtimeKit with its defaults, RLIMIT_RTTIME
  // unlimited, so it is lowered to RealtimeKit's before asking.
  casos.push_back({"RealtimeKit", xoRtkit(20, -15, 200000), "rtkit-rt:20:200000 rtkit-nice:-11",
                   "rtkit-nice:-10"});
  {
    LimitesPrioridade l = xoRtkit(50, -20, 200000);
    l.rttimeMaximoUs = 100000;  // already within RealtimeKit's: left alone
    casos.push_back(
        {"limite de tempo já baixo", l, "rtkit-rt:20 rtkit-nice:-11", "rtkit-nice:-10"});
  }
  {
    LimitesPrioridade l = xoRtkit(10, -5, 200000);
    l.rttimeMaximoUs = 500000;
    casos.push_back(
        {"RealtimeKit mais restrito", l, "rtkit-rt:10:200000 rtkit-nice:-5", "rtkit-nice:-5"});
  }
  {
    LimitesPrioridade l = xoRtkit(0, 0, 0);  // real time refused, nice not lower
    casos.push_back({"RealtimeKit sem nada a dar", l, "", ""});
  }
  {
    LimitesPrioridade l = xoRtkit(20, -15, 200000);
    l.niceAtual = -10;
    casos.push_back({"já em -10", l, "rtkit-rt:20:200000 rtkit-nice:-11", ""});
  }
  {
    LimitesPrioridade l;
    l.rlimitRtprio = 5;
    l.rlimitNice = 25;  // lowest nice -5
    casos.push_back({"RLIMIT_RTPRIO e RLIMIT_NICE", l, "rr:5 nice:-5", "nice:-5"});
  }
  {
    LimitesPrioridade l;
    l.rlimitRtprio = 99;
    l.rlimitNice = 40;
    casos.push_back({"limites altos: até 20 e -11", l, "rr:20 nice:-11", "nice:-10"});
  }
  {
    LimitesPrioridade l;
    l.privilegiado = true;
    casos.push_back({"CAP_SYS_NICE", l, "rr:20 nice:-11", "nice:-10"});
  }
  {
    LimitesPrioridade l;
    l.rlimitNice = 25;
    l.niceAtual = -8;  // already below what the limit allows
    casos.push_back({"nice já abaixo do permitido", l, "", ""});
  }
  {
    LimitesPrioridade l;
    l.rlimitNice = 20;  // lowest nice 0
    l.niceAtual = 5;
    casos.push_back({"nice acima de zero desce a zero", l, "nice:0", "nice:0"});
  }
  for (const Caso& c : casos) {
    EXPECT_EQ(xaTentativas(c.limites), c.audio) << c.nome;
    EXPECT_EQ(xaTentativas(c.limites, UsoPrioridade::video), c.video) << c.nome;
  }
}

TEST(PrioridadeVideo, TentaSoNiceETextoDoLog) {
  SistemaPrioridadeFalso sistema;
  sistema.limites = xoRtkit(20, -15, 200000);
  sistema.limites.privilegiado = true;
  sistema.recusados.assign(1, MeioPrioridade::rtkitNice);
  const ResultadoPrioridade r = xoElevarThread(sistema, 9, UsoPrioridade::video);
  EXPECT_EQ(sistema.xoChamadas(), (std::vector<std::string>{"limites 9", "2 -10 9", "3 -10 9"}));
  EXPECT_EQ(xaTextoPrioridade("transmissão", r, UsoPrioridade::video),
            "tela remota: prioridade da thread de transmissão: nice -10 [recusado 2]");
}

// A streaming thread the library hands out again for the next connection
// already runs at -10 from the last one: raised, nothing tried, and the log
// says so rather than "não pôde ser elevada". A thread at -8 that may go no
// lower is still a warning, and an audio thread at -11 still tries real time.
TEST(PrioridadeVideo, ThreadQueJaEstavaNaPrioridadeContaComoElevada) {
  SistemaPrioridadeFalso sistema;
  sistema.limites.rlimitNice = 30;
  sistema.limites.niceAtual = -10;
  ResultadoPrioridade r = xoElevarThread(sistema, 4, UsoPrioridade::video);
  EXPECT_TRUE(r.elevada);
  EXPECT_EQ(sistema.xoChamadas(), std::vector<std::string>{"limites 4"});
  EXPECT_EQ(xaTextoPrioridade("envio (WebRTC)", r, UsoPrioridade::video),
            "tela remota: prioridade da thread de envio (WebRTC): nice -10 (já estava)");
  // The second time in the same process gives the same.
  r = xoElevarThread(sistema, 4, UsoPrioridade::video);
  EXPECT_TRUE(r.elevada);

  sistema.limites.rlimitNice = 25;  // lowest nice -5
  sistema.limites.niceAtual = -8;
  EXPECT_FALSE(xoElevarThread(sistema, 4, UsoPrioridade::video).elevada);

  sistema.xLimpar();
  sistema.limites = xoRtkit(20, -15, 200000);
  sistema.limites.niceAtual = -11;
  r = xoElevarThread(sistema, 6);
  EXPECT_EQ(r.obtida.meio, MeioPrioridade::rtkitTempoReal);
  EXPECT_FALSE(r.jaEstava);
}

TEST(PrioridadeAudio, TentaEmOrdemAteUmDarCertoETextoDoLog) {
  SistemaPrioridadeFalso sistema;
  sistema.limites = xoRtkit(20, -15, 200000);
  sistema.limites.rlimitRtprio = 10;
  sistema.limites.rlimitNice = 30;

  ResultadoPrioridade r = xoElevarThread(sistema, 77);
  ASSERT_TRUE(r.elevada);
  EXPECT_EQ(r.obtida.meio, MeioPrioridade::rtkitTempoReal);
  EXPECT_EQ(sistema.xoChamadas(), (std::vector<std::string>{"limites 77", "0 20 77"}));
  EXPECT_EQ(xaTextoPrioridade("captura de voz", r),
            "voz: prioridade da thread de captura de voz: tempo real (SCHED_RR 20, pelo "
            "RealtimeKit)");

  // RealtimeKit refuses real time and the scheduler refuses SCHED_RR: the
  // nice value from RealtimeKit is what is obtained, with the reasons.
  sistema.xLimpar();
  sistema.recusados = {MeioPrioridade::rtkitTempoReal, MeioPrioridade::escalonador};
  r = xoElevarThread(sistema, 77);
  ASSERT_TRUE(r.elevada);
  EXPECT_EQ(r.obtida.meio, MeioPrioridade::rtkitNice);
  EXPECT_EQ(r.obtida.valor, -11);
  EXPECT_EQ(sistema.xoChamadas().size(), 4u);
  EXPECT_EQ(xaTextoPrioridade("reprodução de voz", r),
            "voz: prioridade da thread de reprodução de voz: nice -11 (pelo RealtimeKit) "
            "[recusado 0; recusado 1]");

  // Everything refused: not raised, every reason kept.
  sistema.recusados = {MeioPrioridade::rtkitTempoReal, MeioPrioridade::escalonador,
                       MeioPrioridade::rtkitNice, MeioPrioridade::nice};
  r = xoElevarThread(sistema, 77);
  EXPECT_FALSE(r.elevada);
  EXPECT_EQ(xaTextoPrioridade("captura de voz", r),
            "voz: prioridade da thread de captura de voz não pôde ser elevada (recusado 0; "
            "recusado 1; recusado 2; recusado 3)");

  // Nothing allowed: nothing tried, and the log says why.
  SistemaPrioridadeFalso nada;
  r = xoElevarThread(nada, 5);
  EXPECT_FALSE(r.elevada);
  EXPECT_EQ(nada.xoChamadas(), std::vector<std::string>{"limites 5"});
  EXPECT_EQ(xaTextoPrioridade("captura de voz", r),
            "voz: prioridade da thread de captura de voz não pôde ser elevada (nenhum meio "
            "permitido (sem RealtimeKit, RLIMIT_RTPRIO 0, RLIMIT_NICE 0, nice 0))");
}

}  // namespace
}  // namespace vantor
