#include "midia/PrioridadeThreads.h"

#include <algorithm>

namespace vantor {

std::vector<TentativaPrioridade> xoTentativasPrioridade(const LimitesPrioridade& l,
                                                        UsoPrioridade uso) {
  std::vector<TentativaPrioridade> tentativas;
  const bool audio = uso == UsoPrioridade::audio;
  const int32_t niceMinimo = audio ? kNiceMinimoAudio : kNiceMinimoVideo;
  if (audio && l.rtkit && l.rtkitPrioridadeMaxima > 0) {
    TentativaPrioridade t;
    t.meio = MeioPrioridade::rtkitTempoReal;
    t.valor = std::min(l.rtkitPrioridadeMaxima, kPrioridadeTempoRealAudio);
    // Only ever lowered: a limit already within RealtimeKit's stays.
    if (l.rtkitTempoRtMaximoUs > 0 &&
        (l.rttimeMaximoUs < 0 || l.rttimeMaximoUs > l.rtkitTempoRtMaximoUs)) {
      t.rttimeUs = l.rtkitTempoRtMaximoUs;
    }
    tentativas.push_back(t);
  }
  if (audio && (l.privilegiado || l.rlimitRtprio > 0)) {
    TentativaPrioridade t;
    t.meio = MeioPrioridade::escalonador;
    t.valor = l.privilegiado ? kPrioridadeTempoRealAudio
                             : std::min(l.rlimitRtprio, kPrioridadeTempoRealAudio);
    tentativas.push_back(t);
  }
  if (l.rtkit && l.rtkitNiceMinimo < l.niceAtual) {
    TentativaPrioridade t;
    t.meio = MeioPrioridade::rtkitNice;
    t.valor = std::max(l.rtkitNiceMinimo, niceMinimo);
    if (t.valor < l.niceAtual) tentativas.push_back(t);
  }
  const int32_t piso = l.privilegiado ? -20 : 20 - std::clamp(l.rlimitNice, 0, 40);
  const int32_t nice = std::max(piso, niceMinimo);
  if (nice < l.niceAtual) {
    TentativaPrioridade t;
    t.meio = MeioPrioridade::nice;
    t.valor = nice;
    tentativas.push_back(t);
  }
  return tentativas;
}

ResultadoPrioridade xoElevarThread(SistemaPrioridade& sistema, int64_t tid, UsoPrioridade uso) {
  ResultadoPrioridade r;
  const LimitesPrioridade limites = sistema.xoLimites(tid);
  const std::vector<TentativaPrioridade> tentativas = xoTentativasPrioridade(limites, uso);
  const int32_t niceMinimo = uso == UsoPrioridade::audio ? kNiceMinimoAudio : kNiceMinimoVideo;
  if (tentativas.empty() && limites.niceAtual <= niceMinimo) {
    r.elevada = true;
    r.jaEstava = true;
    r.obtida.meio = MeioPrioridade::nice;
    r.obtida.valor = limites.niceAtual;
    return r;
  }
  if (tentativas.empty()) {
    r.erros = std::string("nenhum meio permitido (") +
              (limites.rtkit ? "RealtimeKit sem nada a dar" : "sem RealtimeKit") +
              ", RLIMIT_RTPRIO " + std::to_string(limites.rlimitRtprio) + ", RLIMIT_NICE " +
              std::to_string(limites.rlimitNice) + ", nice " + std::to_string(limites.niceAtual) +
              ")";
    return r;
  }
  for (const TentativaPrioridade& t : tentativas) {
    std::string erro;
    if (sistema.xlAplicar(t, tid, erro)) {
      r.elevada = true;
      r.obtida = t;
      return r;
    }
    if (!r.erros.empty()) r.erros += "; ";
    r.erros += erro;
  }
  return r;
}

std::string xaTextoPrioridade(const std::string& thread, const ResultadoPrioridade& r,
                              UsoPrioridade uso) {
  const std::string inicio = std::string(uso == UsoPrioridade::audio ? "voz" : "tela remota") +
                             ": prioridade da thread de " + thread;
  if (!r.elevada) return inicio + " não pôde ser elevada (" + r.erros + ")";
  const std::string valor = std::to_string(r.obtida.valor);
  std::string texto;
  switch (r.obtida.meio) {
    case MeioPrioridade::rtkitTempoReal:
      texto = ": tempo real (SCHED_RR " + valor + ", pelo RealtimeKit)";
      break;
    case MeioPrioridade::escalonador:
      texto = ": tempo real (SCHED_RR " + valor + ")";
      break;
    case MeioPrioridade::rtkitNice:
      texto = ": nice " + valor + " (pelo RealtimeKit)";
      break;
    case MeioPrioridade::nice:
      texto = ": nice " + valor;
      break;
  }
  if (r.jaEstava) texto += " (já estava)";
  if (!r.erros.empty()) texto += " [" + r.erros + "]";
  return inicio + texto;
}

}  // namespace vantor
