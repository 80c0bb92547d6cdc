#pragma once

// What the screen benchmarks share: the scene's size and pace, and the
// processor and wall-clock readings they take.

#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>

#include "tela/MotorTela.h"
#include "testes/midia/rtc/ParAiortc.h"

namespace vantor::bancada {

using Relogio = std::chrono::steady_clock;

constexpr int kLargura = 1920, kAltura = 1080, kQps = 15, kSegundos = 10, kKbps = 1500;

// Processor seconds this process has used so far (user + system).
inline double xnCpuProcesso() {
  rusage r{};
  getrusage(RUSAGE_SELF, &r);
  return r.ru_utime.tv_sec + r.ru_utime.tv_usec / 1e6 + r.ru_stime.tv_sec +
         r.ru_stime.tv_usec / 1e6;
}

inline double xnSegundos(Relogio::time_point t) {
  return std::chrono::duration<double>(t.time_since_epoch()).count();
}

// The engine's events that hand its offer and candidates to the aiortc
// attendant.
inline MotorTela::Eventos xoEventosParaPar(testes::ParAiortc& par) {
  MotorTela::Eventos eventos;
  eventos.aoSinalTela = [&par](std::int64_t, const DadosSinal& d) {
    if (d.tipo == "oferta") par.xEnviar({{"cmd", "oferta"}, {"sdp", d.sdp}});
    if (d.tipo == "candidato")
      par.xEnviar({{"cmd", "candidato"}, {"candidato", d.candidato}, {"mid", d.mid}});
  };
  return eventos;
}

// True for an attendant's "quadro" event whose sampled colour is `cor`
// (0xRRGGBB) within the encoder's error.
inline bool xlQuadroDaCor(const nlohmann::json& e, unsigned cor) {
  if (e.value("ev", "") != "quadro" || !e["azul"].is_array()) return false;
  const auto& a = e["azul"];
  const int r = cor >> 16, g = (cor >> 8) & 0xFF, b = cor & 0xFF;
  return std::abs(a[0].get<int>() - r) < 24 && std::abs(a[1].get<int>() - g) < 24 &&
         std::abs(a[2].get<int>() - b) < 24;
}

}  // namespace vantor::bancada
