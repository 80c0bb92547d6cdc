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
// The point whose colour the attendant reports ("azul").
constexpr int kPontoX = kLargura * 3 / 4, kPontoY = kAltura * 3 / 4;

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

// Whether a decoded colour is `cor` (both 0xRRGGBB) within the encoder's
// error.
inline bool xlCorProxima(unsigned lida, unsigned cor) {
  for (int deslocamento = 0; deslocamento < 24; deslocamento += 8) {
    const int a = static_cast<int>((lida >> deslocamento) & 0xFF);
    const int b = static_cast<int>((cor >> deslocamento) & 0xFF);
    if (std::abs(a - b) >= 24) return false;
  }
  return true;
}

// True for an attendant's "quadro" event whose sampled colour is `cor`
// (0xRRGGBB) within the encoder's error.
inline bool xlQuadroDaCor(const nlohmann::json& e, unsigned cor) {
  if (e.value("ev", "") != "quadro" || !e["azul"].is_array()) return false;
  const auto& a = e["azul"];
  const unsigned lida =
      (a[0].get<unsigned>() << 16) | (a[1].get<unsigned>() << 8) | a[2].get<unsigned>();
  return xlCorProxima(lida, cor);
}

}  // namespace vantor::bancada
